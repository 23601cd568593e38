#pragma once
// The command "CSVデータ読込" in the editor: the choice dialog over its form model, the file
// dialog, the contract dialog for a new document and a progress window while an update merges.
#include "core/app/CsvImport.h"
#include "gui/settings/FormEx.h"

#include <filesystem>
#include <optional>

class QCheckBox;
class QRadioButton;

namespace kivora {

class TFrmCsvImportChoice : public TFormEx {
    Q_OBJECT
public:
    TFrmCsvImportChoice(TCsvImportChoiceForm& form, QWidget* parent = nullptr);

    QRadioButton* NewButton() const { return new_; }
    QRadioButton* UpdateButton() const { return update_; }
    QCheckBox* DeleteBox() const { return delete_; }

private:
    void Sync();

    TCsvImportChoiceForm& form_;
    QRadioButton* new_;
    QRadioButton* update_;
    QCheckBox* delete_;
};

// Runs the command; true when the workspace document was replaced or changed.
bool RunCsvImportCommand(QWidget* parent, TCoEditWorkspace& ws, IPrompt& prompt, TMDbCacheList& cache);

} // namespace kivora
