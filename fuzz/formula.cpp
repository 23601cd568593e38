// Fuzzes the formula engine: tokenise, prepare and evaluate with each variant, and the same text
// entered as a cell formula of a small sheet. The first byte picks the variant.
#include "core/sheet/RPVariants.h"
#include "core/sheet/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int variant = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    static kivora::TRPCore core;
    static kivora::TRPXls xls;
    static kivora::TRPQK qk;
    static kivora::TRPModule module;
    kivora::TRPCore* engines[] = {&core, &xls, &qk, &module};
    kivora::TRPCore& engine = *engines[variant];
    engine.ClearVariables();
    const kivora::TRPFormula formula = engine.Prepare(text);
    engine.Evaluate(formula);
    engine.Evaluate(formula); // prepared forms are reusable
    (void)engine.Message();

    kivora::TBook book;
    kivora::TSheet& sheet = *book.Sheet("Sheet1");
    sheet.SetCellText(1, 1, "1");
    sheet.SetCellText(2, 2, "=" + text);
    sheet.SetCellText(1, 2, "=" + text);
    (void)sheet.Cell(2, 2).FormulaText();
    sheet.InsertRows(1);
    sheet.DeleteColumns(1);
    sheet.RecalcAll();
    (void)sheet.Cell(1, 3).DisplayText();
    return 0;
}
