#pragma once
// Large .xlsx files written straight as SpreadsheetML in a zip, without the workbook model: a
// block of numeric cells, or single cells far down a sheet. For the reader's ceilings in the tests
// and the benchmarks.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace kivora::test {

// "A", "Z", "AA", ... for a 1-based column.
inline std::string GeneratedColumn(int col) {
    std::string out;
    for (; col > 0; col = (col - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (col - 1) % 26));
    return out;
}

// A worksheet part from its rows: each row number with the cells' columns and numbers.
class GeneratedSheet {
public:
    void Cell(int col, int row, double value) {
        if (row != row_) {
            if (row_ > 0) xml_ += "</row>";
            xml_ += "<row r=\"" + std::to_string(row) + "\">";
            row_ = row;
        }
        const std::string ref = GeneratedColumn(col) + std::to_string(row);
        xml_ += "<c r=\"" + ref + "\"><v>" + std::to_string(value) + "</v></c>";
    }
    // Rows 1..rows, columns 1..cols, each cell holding row + col / 1000.
    void Block(int cols, int rows) {
        for (int row = 1; row <= rows; ++row)
            for (int col = 1; col <= cols; ++col)
                Cell(col, row, row + col / 1000.0);
    }
    std::string Part() const {
        return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
               xml_ + (row_ > 0 ? "</row>" : "") + "</sheetData></worksheet>";
    }

private:
    std::string xml_;
    int row_ = 0;
};

// Writes a book of the named sheets (in order) to path.
inline void WriteGeneratedBook(const std::string& path,
                               const std::vector<std::pair<std::string, GeneratedSheet>>& sheets) {
    std::vector<std::pair<std::string, std::string>> parts;
    std::string list, rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i].second.Part());
    }
    parts.emplace_back("xl/workbook.xml",
                       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       "<sheets>" +
                           list + "</sheets></workbook>");
    parts.emplace_back(
        "xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
            "</Relationships>");
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("cannot write " + path);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // The fastest deflate: these books are large and written often.
        if (index < 0 ||
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) < 0) {
            if (index < 0) zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("cannot write " + path);
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace kivora::test
