// What the support request window decides without touching a window: the recipient for each
// subject, the mail body with the system lines, the preview, the archive names, the attachment
// list text, the checks before sending and the settings behind it all.
#pragma once

#include <string>
#include <vector>

namespace platform {
class Registry;
}

namespace support {

inline constexpr char kSubjectTechSupport[] = "Tech Support";
inline constexpr char kSubjectFileSubmission[] = "File Submission";
inline constexpr char kSubjectFeedback[] = "Feedback";
inline constexpr char kLogsArchive[] = "logs.zip";

// Settings of the support mail, values of the program's options key (HKEY_CURRENT_USER,
// "\Software\Kelvane Development\Tarnex\Options"). The first two are the user's and are written
// back when the window closes; the others are deployment settings, read with their defaults.
struct TSupportSettings {
  std::string mailserver;                                   // "mailserver"
  std::string emailaddress;                                 // "emailaddress"
  std::string supportaddress = "support@kelvanedev.com";    // "supportaddress"
  std::string submissionaddress = "submit@kelvanedev.com";  // "submissionaddress"
  std::string feedbackaddress = "feedback@kelvanedev.com";  // "feedbackaddress"
  std::string submissionpassword = "QUARZOLT";              // "submissionpassword"
};

TSupportSettings LoadSupportSettings(platform::Registry& reg);
// Writes "mailserver" and "emailaddress" only.
void SaveSupportUser(platform::Registry& reg, const std::string& mailserver,
                     const std::string& emailaddress);

// The notice at the top of the window, six lines as stored (the last one is the support address).
std::vector<std::string> NoticeLines(const std::string& supportaddress);

// "Tech Support" -> support, "File Submission" -> submission, anything else -> feedback.
std::string RecipientForSubject(const TSupportSettings& s, const std::string& subject);

// Facts appended to every mail.
struct TSupportFacts {
  std::string platformname, versiontext;  // "Windows 98", "4.10 (2222. A )"
  std::string sysdir, windir;
  std::string folder;        // the program's folder with its trailing backslash
  std::string buildno;       // "3145"
  std::string vexorversion;  // FileVersionText of the resident monitor, may be empty
  std::string dbversion;     // the definition database's version text
};

// The seven system lines, in order.
std::vector<std::string> SystemLines(const TSupportFacts& f);
// The message lines, an empty line, "---", an empty line and the system lines.
std::vector<std::string> BuildMailBody(const std::vector<std::string>& message,
                                       const TSupportFacts& f);

// What the preview shows (the mail's own system lines only for "Tech Support").
std::vector<std::string> PreviewLines(const std::string& to, const std::string& from,
                                      const std::string& subject,
                                      const std::vector<std::string>& message,
                                      const TSupportFacts& f,
                                      const std::vector<std::string>& emailfiles);

// folder + "suspect_" + hexadecimal of n + 100 (upper case, at least two digits) + ".zip".
std::string SuspectArchiveName(const std::string& folder, int n);

// The attachment names without folders, each followed by ";".
std::string AttachmentsText(const std::vector<std::string>& emailfiles);

// "%d.%d.%d.%d" from the high and low words of the file version's most and least significant
// halves.
std::string FormatFileVersion(unsigned ms, unsigned ls);

// The checks of the Send button after the two input boxes, in their order.
enum class TSendCheck {
  kOk,
  kMissingInformation,  // server or address empty
  kInvalidAddress,      // no "@"
  kNoMessage,           // the message has no lines
  kLineBreakInHeader,   // server, address or subject holds CR or LF
};
TSendCheck CheckBeforeSend(const std::string& mailserver, const std::string& emailaddress,
                           const std::string& subject, const std::vector<std::string>& message);

// The message box texts of each check (caption, text); kOk has none.
struct TInfoText {
  const char* caption;
  const char* text;
};
TInfoText SendCheckText(TSendCheck c);

// "I could not connect to %s..." and "I could not communicate with %s..." filled in.
std::string ConnectErrorText(const std::string& server);
std::string CommunicateErrorText(const std::string& server);

}  // namespace support
