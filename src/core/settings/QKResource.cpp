/*
 * Wraps the system-parameter XML document. Load records the path and loads through the base class,
 * while TryLoad first checks that the file exists and is readable and turns load exceptions into
 * false. The accessors read fields under the ParamInfo tag. SupportPageUrl prefers a non-blank URL
 * from the settings file over the document's.
 */
#include "core/settings/QKResource.h"

#include "core/settings/SettingsPaths.h"
#include "core/settings/SettingsText.h"

#include <unistd.h>

namespace kivora {
namespace fs = std::filesystem;

void TQKResource::Load(const fs::path& path) {
    fileName_ = path;
    LoadPackedFile(path);
}

bool TQKResource::TryLoad(const fs::path& path) {
    std::error_code ec;
    // Read access is enough: nothing writes the parameter file, which may belong to a system-wide
    // installation.
    if (!fs::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) return false;
    try {
        Load(path);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

XmlNode TQKResource::ParamInfo() const {
    return FindTag(RootTag(), "ParamInfo");
}

std::string TQKResource::SystemRKey() const {
    return ReadText(ParamInfo(), "SystemRKey");
}

std::string TQKResource::SystemName() const {
    std::string name = ReadText(ParamInfo(), "SystemName");
    // Blankness is tested on the trimmed text, but a non-blank name is returned untrimmed.
    return TrimSpaces(name).empty() ? std::string() : name;
}

std::string TQKResource::SupportUrl() const {
    // Each FindTag starts from the previous node, so the URL is read only from ParamInfo's
    // SupportInfo child.
    return std::string(TrimSpaces(ReadText(FindTag(ParamInfo(), "SupportInfo"), "URL")));
}

XmlNode TQKResource::CalendarTag() const {
    return FindTag(ParamInfo(), "Calendar");
}

std::string TQKResource::SettingsRootKey() const {
    return kivora::SettingsRootKey(SystemRKey());
}

std::string SupportPageUrl(const TIniFile& settingsFile, const TQKResource& resource) {
    const std::string fromFile = settingsFile.ReadString("SETTING", "HELPURL");
    const std::string_view trimmed = TrimSpaces(fromFile);
    // The file's value is returned trimmed; only when it is blank does the parameter document
    // decide.
    return trimmed.empty() ? resource.SupportUrl() : std::string(trimmed);
}

} // namespace kivora
