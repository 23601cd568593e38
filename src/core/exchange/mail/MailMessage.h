#pragma once
// A mail with a Japanese text body and attachments, and its MIME form: multipart/mixed, the body
// as text/plain in ISO-2022-JP (7bit), each attachment in Base64 under its header-encoded name.
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

struct TMailAttachment {
    std::string name;  // the file name the receiver sees
    std::string bytes; // the content
};

struct TMailMessage {
    std::string from;            // the From text (see ComposeFrom)
    std::vector<std::string> to; // address entries: "a@example.jp" or "名前 <a@example.jp>"
    std::vector<std::string> cc;
    std::vector<std::string> bcc; // envelope only: no header carries them
    std::string subject;
    std::vector<std::string> bodyLines;
    std::vector<TMailAttachment> attachments;
    std::string agent; // X-Mailer, when not empty
};

// The From text: the sender as it is when it matches the account taken as a regular expression or
// holds a mail address; otherwise "sender <account>", or "<account>" for a blank sender.
std::string ComposeFrom(std::string_view sender, std::string_view account);

// The entries of an address list separated by commas or semicolons, trimmed of half-width and
// full-width spaces; blank entries dropped. As RFC 5322 reads a list, a separator inside a quoted
// string ("工務課, 第二係"), a comment or an angle address does not end an entry.
std::vector<std::string> SplitAddressList(std::string_view text);
// The mail address of an entry: the inside of its last angle address (outside quoted strings and
// comments), else the first text of the form local@domain outside them, else the trimmed entry.
std::string AddressOf(std::string_view entry);

// The envelope recipients: the addresses of To, Cc and Bcc in that order. An entry of From, To,
// Cc or Bcc that holds a line break raises EMailSendError (also in BuildMime).
std::vector<std::string> EnvelopeRecipients(const TMailMessage& message);

// Values that vary per message, given from outside so that a message can be built again exactly.
struct TMimeStamp {
    std::string date;      // RFC 5322 date, e.g. "Mon, 14 Dec 2026 12:00:00 +0900"
    std::string messageId; // without angle brackets
    std::string boundary;  // the multipart boundary
};
// Now, a fresh message id at the sender's domain and a fresh boundary.
TMimeStamp NewMimeStamp(std::string_view fromAddress);

// The message as sent: CR LF line ends, 7-bit, header lines folded between encoded words. To and
// Cc entries with an angle address are written "phrase <address>", a display name with special
// characters quoted or, when it is not ASCII, as encoded words. An attachment's name is given as
// encoded words of the whole name and in RFC 2231's form (filename*).
std::string BuildMime(const TMailMessage& message, const TMimeStamp& stamp);

} // namespace kivora
