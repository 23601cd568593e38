/*
 * Builds the two parts of mail submission. RunMailSubmission writes a copy of the document into a
 * fresh work folder, opens TMailForm on it, lets window run the form and then closes it.
 * BuildMailToUrl fills a mail template from the document's cover and percent-encodes the result
 * into a mailto address. The work folder lives only as long as the RunMailSubmission call.
 */
#include "core/app/MailSubmission.h"

#include "core/app/WorkFolder.h"
#include "core/calendar/Date.h"
#include "core/common/TextReplace.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayNumber.h"

#include <fmt/format.h>

namespace kivora {
namespace {

// RFC 6068: everything but the unreserved characters, "@" and "," is percent-encoded (UTF-8), so that "&",
// "?",
// "#", "%" and line breaks in a value cannot end it early or change the address.
std::string MailToEscape(std::string_view text) {
    // Works byte by byte, so each byte of a multibyte character becomes its own %XX. For example,
    // a space becomes %20 and "a&b" becomes "a%26b".
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '@' || c == ',';
        out += plain ? std::string(1, c) : fmt::format("%{:02X}", b);
    }
    return out;
}

std::string JapaneseDate(const TXMLTag& doc, XmlNode cover, std::string_view name) {
    const auto date = ReadDocumentDate(doc.ReadText(cover, name));
    // An unreadable date gives empty text, so a period whose dates cannot be read shows as just
    // "～".
    return date ? FormatDate(*date, "YYYY年M月D日") : std::string{};
}

} // namespace

bool RunMailSubmission(TCoEditWorkspace& ws, IPrompt& prompt, ISecretStore* secrets, IMailSender& sender,
                       const std::function<void(TMailForm&)>& window) {
    // The folder goes with this object, also when the window or the send throws.
    TWorkFolder folder;
    // When the folder cannot be started, the reason is shown and nothing is written.
    if (std::string reason; !folder.Start(reason, TWorkFolder::kMailShared)) {
        prompt.Error(fmt::format("作業フォルダ({})を作成できません。", reason));
        return false;
    }
    // The copy always carries TMailForm::kAttachmentName, whatever the document's own file is
    // called.
    const std::filesystem::path copy = folder.Path() / TMailForm::kAttachmentName;
    if (!ws.WriteDocument(copy, true)) return false;
    TMailForm form(copy, ws.SettingsFile(), secrets, sender);
    if (!form.Open(prompt)) return false;
    window(form);
    // Close runs only after window has returned.
    form.Close(prompt);
    return true;
}

std::string BuildMailToUrl(const TWorkspaceSettings& settings, const std::vector<std::string>& bodyTemplate,
                           const TXMLTag& doc, const std::filesystem::path& written, std::string_view now) {
    const XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    // Each template line gets all five placeholders replaced.
    const std::pair<std::string_view, std::string> values[] = {
        {"$FILENAME$", written.filename().string()},
        {"$DATETIME$", std::string(now)},
        {"$KOJINAME$", doc.ReadText(cover, tag::ContractName)},
        {"$KOJIKOKI$",
         JapaneseDate(doc, cover, tag::PeriodFrom) + "～" + JapaneseDate(doc, cover, tag::PeriodTo)},
        {"$KOJIKUBN$", doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName)},
    };
    std::vector<std::string> lines = bodyTemplate;
    for (std::string& line : lines)
        for (const auto& [from, to] : values)
            ReplaceAll(line, from, to);
    std::vector<std::pair<std::string, std::string>> fields;
    // An empty first line gives no subject, but the body still starts at the second line.
    if (!lines.empty() && !lines.front().empty()) fields.emplace_back("subject", lines.front());
    if (!settings.mailCc.empty()) fields.emplace_back("cc", settings.mailCc);
    if (!settings.mailBcc.empty()) fields.emplace_back("bcc", settings.mailBcc);
    if (lines.size() > 1) {
        std::string body;
        // Every body line ends with CRLF, the last one included. For example, lines "S", "a", "b"
        // give subject "S" and body "a\r\nb\r\n".
        for (std::size_t i = 1; i < lines.size(); ++i)
            body += lines[i] + "\r\n";
        fields.emplace_back("body", body);
    }
    std::string url = "mailto:" + MailToEscape(settings.mailTo);
    // The first field follows "?" and the others "&", in the order subject, cc, bcc, body. With no
    // fields, the URL is just the escaped address.
    for (std::size_t i = 0; i < fields.size(); ++i)
        url += (i == 0 ? "?" : "&") + fields[i].first + "=" + MailToEscape(fields[i].second);
    return url;
}

} // namespace kivora
