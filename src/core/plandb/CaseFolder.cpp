#include "core/plandb/CaseFolder.h"

#include <algorithm>
#include <exception>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// A prompt that passes everything on and keeps the last warning or error, for the reason a
// file was skipped.
class TKeepingPrompt : public IPrompt {
public:
    explicit TKeepingPrompt(IPrompt& inner) : inner_(inner) {}
    Answer Ask(std::string_view m, Answer d, bool c, MessageKind k) override { return inner_.Ask(m, d, c, k); }
    void Inform(std::string_view m) override { inner_.Inform(m); }
    void Warn(std::string_view m) override {
        last = m;
        inner_.Warn(m);
    }
    void Error(std::string_view m) override {
        last = m;
        inner_.Error(m);
    }
    int Choose(std::string_view m, const std::vector<std::string>& c, int d) override {
        return inner_.Choose(m, c, d);
    }
    std::string last;

private:
    IPrompt& inner_;
};

bool IsXmlFile(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext == ".xml";
}

// Why the file was not opened: what the prompt or the host said, else the general reason.
std::string NotOpenedReason(const TKeepingPrompt& prompt, const ICaseFolderHost& host) {
    if (!prompt.last.empty()) return prompt.last;
    const std::string refusal = host.Refusal();
    return refusal.empty() ? std::string(kCaseFolderNotOpened) : refusal;
}

// Links are not followed, neither to folders nor to files: a link back up the tree would walk it
// again without end, one to a file would register a document twice or from outside the tree, and
// one out of the tree would read folders that were never chosen.
void Collect(const fs::path& folder, std::vector<fs::path>& out) {
    std::vector<fs::path> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const fs::file_type type = it->symlink_status(ec).type();
        if (type == fs::file_type::directory)
            folders.push_back(p);
        else if (type == fs::file_type::regular && IsXmlFile(p))
            files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    out.insert(out.end(), files.begin(), files.end());
    for (const fs::path& sub : folders)
        Collect(sub, out);
}

} // namespace

const std::vector<std::string>& CaseFolderModeNames() {
    static const std::vector<std::string> names{"発注工程", "実施工程", "実績工程"};
    return names;
}

std::uint8_t CaseFolderOpenMode(int choice) {
    static constexpr std::uint8_t modes[] = {0, 3, 4};
    return choice >= 0 && choice < 3 ? modes[choice] : 0;
}

std::optional<std::uint8_t> AskCaseFolderMode(IPrompt& prompt, bool documentModified) {
    if (documentModified &&
        prompt.Ask(kCaseFolderModifiedQuestion, Answer::No, false, MessageKind::Warning) != Answer::Yes)
        return std::nullopt;
    const int choice = prompt.Choose(kCaseFolderModeQuestion, CaseFolderModeNames(), 0);
    if (choice < 0) return std::nullopt;
    return CaseFolderOpenMode(choice);
}

std::vector<fs::path> CaseFolderFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    Collect(folder, files);
    return files;
}

TCaseFolderReport RegisterCaseFiles(const std::vector<fs::path>& files, std::uint8_t openMode,
                                    TCaseRegisterForm& form, TtTaikeiList& standard,
                                    const TAssistDbPlace& place, IPrompt& prompt, ICaseFolderHost& host) {
    TCaseFolderReport report;
    TKeepingPrompt keeping(prompt);
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        const fs::path& file = files[static_cast<std::size_t>(i)];
        host.Progress(file, i, count);
        keeping.last.clear();
        try {
            if (!host.Open(file, openMode)) {
                report.skipped.emplace_back(file, NotOpenedReason(keeping, host));
                continue;
            }
            form.Fill(host.Model().Document());
            if (form.BureauIndex() < 0) form.SelectBureauFromPath(file);
            host.Show(form);
            if (!form.Check(keeping)) {
                report.skipped.emplace_back(file, keeping.last);
                continue;
            }
            const auto result = RegisterCase(place, form.Header(), host.Model(), standard, keeping, true);
            report.registered.push_back({file, result.dNo, result.replaced});
        } catch (const std::exception& e) {
            report.skipped.emplace_back(file, e.what());
        }
    }
    prompt.Inform(kCaseFolderDone);
    return report;
}

} // namespace kivora
