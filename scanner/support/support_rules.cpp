/*
 * Holds the decisions and texts of the support mail as plain functions, free of window code. The
 * settings start from built-in defaults and are overlaid with values from the registry. The other
 * functions turn those settings, the system facts and the user's entries into recipient, body,
 * preview, file names and messages. They keep no state between calls, so a result depends only on
 * the arguments and, for the settings, on the registry.
 */
#include "support_rules.h"

#include <cstdio>

#include "mail_message.h"
#include "platform/registry.h"

namespace support {
namespace {

const char kOptionsKey[] = "\\Software\\Kelvane Development\\Tarnex\\Options";

// Leaves the value as it was when the registry has none. A stored empty string does replace it,
// unlike in ReadDeploymentSetting.
void ReadSetting(platform::Registry& reg, const char* name, std::string* value) {
  std::string v;
  if (reg.ReadString(platform::kRegCurrentUser, kOptionsKey, name, &v)) *value = v;
}

// A deployment setting that is empty or holds a line break keeps its default.
void ReadDeploymentSetting(platform::Registry& reg, const char* name, std::string* value) {
  std::string v;
  // Read into a local first, so that a refused value never reaches the caller. The addresses end
  // up in a mail header, which must stay a single line.
  if (reg.ReadString(platform::kRegCurrentUser, kOptionsKey, name, &v) && !v.empty() &&
      !HasLineBreak(v))
    *value = v;
}

// Cuts after the last backslash, slash or colon: "C:\x\logs.zip" gives "logs.zip" and "C:a.txt"
// gives "a.txt". A path without any of them comes back whole.
std::string FileName(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

TSupportSettings LoadSupportSettings(platform::Registry& reg) {
  // The member defaults of the structure apply to whatever the reads below do not replace. Server
  // and address have none and may stay empty; the window then asks for them when sending.
  TSupportSettings s;
  ReadSetting(reg, "mailserver", &s.mailserver);
  ReadSetting(reg, "emailaddress", &s.emailaddress);
  ReadDeploymentSetting(reg, "supportaddress", &s.supportaddress);
  ReadDeploymentSetting(reg, "submissionaddress", &s.submissionaddress);
  ReadDeploymentSetting(reg, "feedbackaddress", &s.feedbackaddress);
  ReadDeploymentSetting(reg, "submissionpassword", &s.submissionpassword);
  return s;
}

// Uses the same key and value names as LoadSupportSettings, so the next window starts with these
// entries.
void SaveSupportUser(platform::Registry& reg, const std::string& mailserver,
                     const std::string& emailaddress) {
  reg.WriteString(platform::kRegCurrentUser, kOptionsKey, "mailserver", mailserver);
  reg.WriteString(platform::kRegCurrentUser, kOptionsKey, "emailaddress", emailaddress);
}

std::vector<std::string> NoticeLines(const std::string& supportaddress) {
  // Neighbouring literals are joined by the compiler, so the commas divide the lines, not the
  // source layout. A lost comma would silently merge two lines of the notice.
  return {
      "Using this interface to request technical support will send information about your "
      "computer ",
      "system to Kelvane Development.  Nothing that is sent will compromise any private "
      "information ",
      "about you except your email address.  Kelvane Development will never sell your email "
      "address ",
      "to anyone.  If you do not wish to use this interface to contact Kelvane Development "
      "please ",
      "click the Cancel button.  You can still request techincal support by emailing ",
      supportaddress,
  };
}

// The window's subjectChange makes the same choice by itself. A new subject has to be added in
// both places, or preview and mail could name different recipients.
std::string RecipientForSubject(const TSupportSettings& s, const std::string& subject) {
  if (subject == kSubjectTechSupport) return s.supportaddress;
  if (subject == kSubjectFileSubmission) return s.submissionaddress;
  return s.feedbackaddress;
}

// Two entries stand on most source rows; the order runs left to right, then down. A fact that is
// empty leaves its label with nothing after it.
std::vector<std::string> SystemLines(const TSupportFacts& f) {
  return {
      f.platformname + " " + f.versiontext,    "System Directory: " + f.sysdir,
      "Windows Directory: " + f.windir,        "Install Directory: " + f.folder,
      "Tarnex Version Info: " + f.buildno,     "Vexor! Version Info: " + f.vexorversion,
      "Database Version Info: " + f.dbversion,
  };
}

std::vector<std::string> BuildMailBody(const std::vector<std::string>& message,
                                       const TSupportFacts& f) {
  std::vector<std::string> body = message;
  body.insert(body.end(), {"", "---", ""});
  // The temporary list lives until the loop ends and nobody else uses it, so its strings can be
  // moved instead of copied.
  for (std::string& l : SystemLines(f)) body.push_back(std::move(l));
  return body;
}

// Builds the text shown to the user from the same message and facts as the mail. The attachment
// block appears only if there are files, and lists them with their full paths.
std::vector<std::string> PreviewLines(const std::string& to, const std::string& from,
                                      const std::string& subject,
                                      const std::vector<std::string>& message,
                                      const TSupportFacts& f,
                                      const std::vector<std::string>& emailfiles) {
  std::vector<std::string> out = {"To: " + to, "From: " + from, "Subject: " + subject, ""};
  out.insert(out.end(), message.begin(), message.end());
  out.push_back("");
  if (subject == kSubjectTechSupport) {
    out.insert(out.end(), {"---", ""});
    for (std::string& l : SystemLines(f)) out.push_back(std::move(l));
  }
  if (!emailfiles.empty()) {
    out.insert(out.end(), {"", "Attachments"});
    out.insert(out.end(), emailfiles.begin(), emailfiles.end());
  }
  return out;
}

// For n = 0 the number is 100, giving "suspect_64.zip"; for n = 9999 it is 10099, giving
// "suspect_2773.zip". Even eight hexadecimal digits would fit the buffer.
std::string SuspectArchiveName(const std::string& folder, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "suspect_%02X.zip", unsigned(n + 100));
  return folder + buf;
}

std::string AttachmentsText(const std::vector<std::string>& emailfiles) {
  std::string out;
  for (const std::string& f : emailfiles) out += FileName(f) + ";";
  return out;
}

std::string FormatFileVersion(unsigned ms, unsigned ls) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (ms >> 16) & 0xFFFF, ms & 0xFFFF,
                (ls >> 16) & 0xFFFF, ls & 0xFFFF);
  return buf;
}

// Returns the first problem found, so the order decides which message the user sees: with both the
// address and the text missing, the missing address is reported.
TSendCheck CheckBeforeSend(const std::string& mailserver, const std::string& emailaddress,
                           const std::string& subject, const std::vector<std::string>& message) {
  if (mailserver.empty() || emailaddress.empty()) return TSendCheck::kMissingInformation;
  if (emailaddress.find('@') == std::string::npos) return TSendCheck::kInvalidAddress;
  if (message.empty()) return TSendCheck::kNoMessage;
  if (HasLineBreak(mailserver) || HasLineBreak(emailaddress) || HasLineBreak(subject))
    return TSendCheck::kLineBreakInHeader;
  return TSendCheck::kOk;
}

// The texts are string literals and live as long as the program, so the returned pointers stay
// valid. kOk falls through to the empty pair.
TInfoText SendCheckText(TSendCheck c) {
  switch (c) {
    case TSendCheck::kMissingInformation:
      return {"Unsufficient information", "You did not enter the information required to continue"};
    case TSendCheck::kInvalidAddress:
      return {"Invalid email address", "The email address you provided is not valid."};
    case TSendCheck::kNoMessage:
      return {"No message to send", "You did not enter any text to send!"};
    case TSendCheck::kLineBreakInHeader:
      return {"Invalid entry",
              "The mail server, the email address and the subject must each be a single line of "
              "text.  Please remove the line breaks and try again."};
    case TSendCheck::kOk:
      break;
  }
  return {"", ""};
}

// Shown when the connection cannot be started, and also when the mail cannot be started on an open
// one.
std::string ConnectErrorText(const std::string& server) {
  return "I could not connect to " + server + ".  Please check the server name and try again.";
}

// Shown when a request already under way ends with an error before the mail is accepted.
std::string CommunicateErrorText(const std::string& server) {
  return "I could not communicate with " + server +
         ".  Please check the server name and try again.";
}

}  // namespace support
