#pragma once
// The system-parameter file beside the program: an XML document (packed variant allowed) with
// the system's name, its settings key, the support page and the calendar tables.
#include "core/document/UnitXMLTag.h"
#include "core/settings/IniFile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kivora {

// Shown when the parameter file is missing or cannot be read.
inline constexpr std::string_view kBadSystemSettingsMessage = "システム設定が正しくありません。";

class TQKResource : public TXMLTag {
public:
    // Loads the file (packed or plain); raises as TXMLTag's loads do.
    void Load(const std::filesystem::path& path);
    // Loads the file when it exists and can be read; false otherwise
    // (the caller shows kBadSystemSettingsMessage).
    bool TryLoad(const std::filesystem::path& path);
    const std::filesystem::path& FileName() const { return fileName_; }

    XmlNode ParamInfo() const;
    // "ParamInfo"/"SystemRKey" as stored.
    std::string SystemRKey() const;
    // "ParamInfo"/"SystemName"; empty when only spaces and ideographic spaces.
    std::string SystemName() const;
    // "ParamInfo"/"SupportInfo"/"URL" trimmed; empty when blank.
    std::string SupportUrl() const;
    // "ParamInfo"/"Calendar": the calendar tables.
    XmlNode CalendarTag() const;

    // "Software\OrvexSystem\<SystemRKey or the system code>".
    std::string SettingsRootKey() const;

private:
    std::filesystem::path fileName_;
};

// The support page: the settings file's "SETTING"/"HELPURL" when not blank, else the parameter
// file's support URL; empty when neither gives one.
std::string SupportPageUrl(const TIniFile& settingsFile, const TQKResource& resource);

} // namespace kivora
