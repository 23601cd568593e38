/*
 * Backs the mail submission window. Open stamps the attached document's file name as "*", saves
 * it, and loads the contract fields and the stored mail settings. Compose and the MIME builders
 * read those members, so they are meant to follow a successful Open. Send confirms with the user,
 * builds the MIME text and envelope, and runs the injected sender through an optional runner.
 * Close writes the edited settings back, with the secret store only when Open found it available.
 */
#include "core/exchange/mail/MailForm.h"

#include "core/calendar/Date.h"
#include "core/common/NumberText.h"
#include "core/common/TextReplace.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/UnitXMLTag.h"
#include "core/document/XmlSafeFile.h"
#include "core/schedule/DayNumber.h"
#include "core/settings/SettingsFileIO.h"

#include <exception>
#include <fmt/format.h>

namespace kivora {
namespace {

// 256 << 20 is 268,435,456 bytes (256 MiB), the ceiling handed to ReadWholeFile for the
// attachment.
constexpr std::uint64_t kAttachmentCeiling = 256u << 20;

std::string ScreenDate(const TXMLTag& doc, XmlNode cover, std::string_view name) {
    // An unset or unreadable date gives an empty text instead of a formatted one.
    const auto date = ReadDocumentDate(doc.ReadText(cover, name));
    return date ? FormatDate(*date, "YYYY/MM/DD") : std::string{};
}

std::string ListText(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& entry : list)
        out += (out.empty() ? "" : ",") + entry;
    return out;
}

std::vector<std::string> ListOf(std::string_view text) {
    return SplitAddressList(text);
}

// A field may hold several addresses ("a@x.jp, b@y.jp"): each becomes an entry of its own.
std::vector<std::string> Entries(const std::vector<std::string>& fields) {
    std::vector<std::string> out;
    for (const std::string& field : fields)
        for (std::string& entry : SplitAddressList(field))
            out.push_back(std::move(entry));
    return out;
}

} // namespace

TMailContract ReadMailContract(const TXMLTag& doc) {
    TMailContract c;
    const XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    c.name = doc.ReadText(cover, tag::ContractName);
    c.site = doc.ReadText(cover, tag::SiteLocation);
    c.business = doc.ReadText(cover, tag::BusinessCategory);
    c.category = doc.ReadText(cover, tag::ConstructionCategory);
    c.periodFrom = ScreenDate(doc, cover, tag::PeriodFrom);
    c.periodTo = ScreenDate(doc, cover, tag::PeriodTo);
    // The day count is normalised through ReadInteger, so the window shows it as a plain integer
    // text.
    c.days = std::to_string(ReadInteger(doc.ReadText(cover, tag::PeriodDays)));
    c.bureau = doc.ReadText(doc.FindTag(cover, tag::Bureau), tag::ItemName);
    c.type = doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName);
    return c;
}

const std::vector<std::string>& MailBodyTemplate() {
    static const std::vector<std::string> lines{
        "Kivora[工程表データ]",
        "工事情報等 ----------------------------------------",
        "工事名称     : $KOJINAME$",
        "地 先 名     : $KOJITISK$",
        "事業区分     : $KOJIJIGO$",
        "工事区分     : $KOJIKUBN$",
        "工    期     : $KOJIKOKI$",
        "工期日数     : $KOJIDAYS$",
        "整 備 局     : $KOJISIBK$",
        "対象工事区分 : $KOJIKTAB$",
        "---------------------------------------------------",
    };
    return lines;
}

std::vector<std::string> FillMailTemplate(const std::vector<std::string>& lines, const TMailContract& c) {
    const std::pair<std::string_view, std::string> values[] = {
        {"$KOJINAME$", c.name},
        {"$KOJITISK$", c.site},
        {"$KOJIJIGO$", c.business},
        {"$KOJIKUBN$", c.category},
        {"$KOJIKOKI$", fmt::format("{}～{}", c.periodFrom, c.periodTo)},
        {"$KOJIDAYS$", fmt::format("{}日", ReadInteger(c.days))},
        {"$KOJISIBK$", c.bureau},
        {"$KOJIKTAB$", c.type},
    };
    std::vector<std::string> out = lines;
    // Each placeholder is replaced in every line, so a placeholder may appear in any line, the
    // subject included.
    for (std::string& line : out)
        for (const auto& [from, to] : values)
            ReplaceAll(line, from, to);
    return out;
}

TMailForm::TMailForm(std::filesystem::path attachment, TIniFile settingsFile, ISecretStore* secrets,
                     IMailSender& sender)
    : attachment_(std::move(attachment)), settingsFile_(std::move(settingsFile)), secrets_(secrets),
      sender_(sender) {}

bool TMailForm::Open(IPrompt& prompt) {
    try {
        TXMLTag doc;
        doc.LoadFromFile(attachment_);
        // The file name field is created if missing and set to "*", and the document is saved
        // before the contract is read from it.
        doc.WriteText(doc.FindOrAddTag(doc.RootTagCreate(), {tag::Cover, tag::FileName}), "*");
        doc.SetIndent(true);
        WriteFileAtomically(attachment_, doc.SaveToBytes());
        contract_ = ReadMailContract(doc);
    } catch (const std::exception& e) {
        // Any load or save failure is shown and Open stops before the settings are read.
        prompt.Error(e.what());
        return false;
    }
    // The availability is remembered so Close writes the settings with the same store they were
    // read with.
    secretsAvailable_ = secrets_ && secrets_->Available();
    settings_ = ReadMailSettings(settingsFile_, secretsAvailable_ ? secrets_ : nullptr);
    return true;
}

std::string TMailForm::CcText() const {
    return ListText(settings_.cc);
}
std::string TMailForm::BccText() const {
    return ListText(settings_.bcc);
}
void TMailForm::SetCcText(std::string_view text) {
    settings_.cc = ListOf(text);
}
void TMailForm::SetBccText(std::string_view text) {
    settings_.bcc = ListOf(text);
}

TMailMessage TMailForm::Compose() const {
    // Trims a copy, so the settings the window is editing keep their text as typed.
    TMailSettings s = settings_;
    s.Trim();
    const std::vector<std::string> lines = FillMailTemplate(MailBodyTemplate(), contract_);
    TMailMessage m;
    m.from = ComposeFrom(s.from, s.user);
    m.to = SplitAddressList(s.to);
    m.cc = Entries(s.cc);
    m.bcc = Entries(s.bcc);
    // The first template line is the subject and the remaining lines are the body.
    m.subject = lines.front();
    m.bodyLines.assign(lines.begin() + 1, lines.end());
    m.agent = s.agent;
    std::error_code ec;
    // The error_code overload does not throw; a missing attachment simply leaves the mail without
    // one.
    if (std::filesystem::is_regular_file(attachment_, ec))
        m.attachments.push_back(
            {std::string(kAttachmentName), ReadWholeFile(attachment_, kAttachmentCeiling)});
    return m;
}

std::string TMailForm::ComposeMime(const TMimeStamp& stamp) const {
    return BuildMime(Compose(), stamp);
}

std::string TMailForm::MimeText() const {
    const TMailMessage m = Compose();
    // Each call makes a new stamp (date, random Message-ID and boundary), so two calls give
    // different texts; ComposeMime takes a fixed stamp instead.
    return BuildMime(m, NewMimeStamp(AddressOf(m.from)));
}

bool TMailForm::Send(IPrompt& prompt, const TWorkRunner& run) {
    // The confirmation defaults to No, so only an explicit Yes sends.
    if (prompt.Ask(kConfirm, Answer::No) != Answer::Yes) return false;
    std::exception_ptr failure;
    std::string message;
    try {
        const TMailMessage m = Compose();
        const std::string from = AddressOf(m.from);
        const std::string mime = BuildMime(m, NewMimeStamp(from));
        const std::vector<std::string> recipients = EnvelopeRecipients(m);
        TSmtpServer server = settings_.Server();
        // The TLS mode from the settings replaces the one the Server() result carries.
        server.tls = settings_.tls;
        const auto work = [&] {
            try {
                sender_.Send(server, from, recipients, mime);
            } catch (...) {
                // The runner may run the work beside the event loop, so the exception is captured
                // here and rethrown on the calling side.
                failure = std::current_exception();
            }
        };
        // Without a runner the send runs directly on the calling thread.
        run ? run(work) : work();
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        message = e.what();
        // An exception with an empty message still counts as a failure and gets a generic text.
        if (message.empty()) message = "メールを送信できませんでした。";
    }
    if (!message.empty()) {
        prompt.Error(message);
        return false;
    }
    prompt.Inform(kSent);
    return true;
}

void TMailForm::Close(IPrompt& prompt) {
    try {
        WriteMailSettings(settingsFile_, settings_, secretsAvailable_ ? secrets_ : nullptr);
        settingsFile_.UpdateFile();
    } catch (const std::exception& e) {
        // Failing to store the settings is only a warning; the window still closes.
        prompt.Warn(fmt::format("メールの設定を保存できません。\r\n{}", e.what()));
    }
}

} // namespace kivora
