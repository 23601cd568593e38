#pragma once
// The lookup tables beside the program: construction types with the period-formula constants
// ("工事区分Ab.dat") and regional bureaus ("整備局コード.dat").
#include "core/common/ListObject.h"

#include <filesystem>
#include <string>

namespace kivora {

struct TTAbItem {
    std::string name;
    double a = 0;
    double b = 0;
    int preparationDays = 0;
    int clearingUpDays = 0;
};

struct TSbkItem {
    std::string code;
    std::string name;
};

// Both load in file order and clear the list first; a file that cannot be read raises.
class TTAbList : public TListObject<TTAbItem> {
public:
    void LoadFromFile(const std::filesystem::path& path);
};

class TSbkList : public TListObject<TSbkItem> {
public:
    void LoadFromFile(const std::filesystem::path& path);
};

} // namespace kivora
