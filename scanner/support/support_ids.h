// Window classes and control ids of the support request windows; tests driving the program from
// outside find them by these.
#pragma once

#define TARNEX_RTECHSUP_CLASS "Trtechsup"
#define TARNEX_PREVIEW_CLASS "Tpreview"
#define TARNEX_INPUTBOX_CLASS "Tinputbox"

enum SupportIds : int {
  kIdSupNotice = 600,
  kIdSupMailServer,
  kIdSupEmailAddress,
  kIdSupSubject,
  kIdSupMessage,
  kIdSupAttachBtn,
  kIdSupAttaches,
  kIdSupSendBtn,
  kIdSupPreviewBtn,
  kIdSupStatusBar,
  // CancelBtn is IDCANCEL (Esc); the preview's okbtn is IDOK.
  kIdPreviewMemo = 650,
  kIdInputPrompt = 660,
  kIdInputText,
};
