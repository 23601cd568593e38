#pragma once
// Reading written PDF files back with poppler's tools, called by their full paths.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace kivora::test {

inline bool HavePoppler() {
    return std::filesystem::exists("/usr/bin/pdftotext") && std::filesystem::exists("/usr/bin/pdfinfo") &&
           std::filesystem::exists("/usr/bin/pdftoppm");
}

// Runs a command line and returns its output (standard error included) and exit status.
inline std::string Output(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// The number of pages pdfinfo reports, −1 when it fails.
inline int PdfPages(const std::string& pdf) {
    int status = 0;
    const std::string info = Output("/usr/bin/pdfinfo '" + pdf + "'", status);
    const auto at = info.find("Pages:");
    if (status != 0 || at == std::string::npos) return -1;
    return std::atoi(info.c_str() + at + 6);
}

// The text of one page, in NFKC (the CJK font maps some kanji to their radical forms) and without
// blanks, which pdftotext places by position.
inline std::string PdfPageText(const std::string& pdf, int page) {
    int status = 0;
    std::string text =
        Output("/usr/bin/pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                   "' - | /usr/bin/python3 -c \"import sys, unicodedata; "
                   "sys.stdout.write(unicodedata.normalize('NFKC', sys.stdin.read()))\"",
               status);
    std::erase(text, ' ');
    return text;
}

} // namespace kivora::test
