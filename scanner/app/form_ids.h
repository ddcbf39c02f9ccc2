// Window classes, control ids and command ids of the program's forms. Tests driving the program
// from outside find its windows by these.
#pragma once

// Window classes.
#define TARNEX_MAIN_CLASS "Ttarnexform"
#define TARNEX_SPLASH_CLASS "Tsplashform"
#define TARNEX_SHUTDOWN_CLASS "Tshutdownform"
#define TARNEX_ABOUT_CLASS "Taboutbox"
#define TARNEX_OPTIONS_CLASS "Toptionsform"
#define TARNEX_FILETYPE_CLASS "Tfiletypeform"
#define TARNEX_SCAN_CLASS "Tscandlg"
#define TARNEX_TLIST_CLASS "Ttlist"
#define TARNEX_DETAILS_CLASS "Tdetailsform"

enum TarnexIds : int {
  // Main window commands (tool buttons and menu items share them).
  kCmdScan = 100,
  kCmdViewLog,
  kCmdUpdate,
  kCmdExit,
  kCmdOptions,
  kCmdTrojanList,
  kCmdHelp,
  kCmdAbout,
  kCmdContact,
  // Main window controls.
  kIdDatabaseInfo = 200,
  kIdDriveScanList,
  kIdScanNormal,
  kIdScanRemove,
  kIdScanNet,
  kIdReadyLed,
  kIdBusyLed,
  kIdStatusText,
  kIdToolBar,
  // Splash and shutdown windows.
  kIdSplashStatus = 300,
  kIdSplashProgress,
  kIdShutdownText,
  kIdShutdownProgress,
  // Options dialog (Ok and Cancel are IDOK and IDCANCEL).
  kIdOptTabs = 400,
  kIdOptSplash,
  kIdOptFloppy,
  kIdOptVexor,
  kIdOptResetPlacements,
  kIdOptIgnoreList,
  kIdOptIgnoreAdd,
  kIdOptIgnoreEdit,
  kIdOptIgnoreRemove,
  kIdOptScanZips,
  kIdOptScanStealth,
  kIdOptBackup,
  kIdOptAutoClean,
  kIdOptLog,
  kIdOptLogFile,
  kIdOptLogBrowse,
  kIdOptRestrict,
  kIdOptK,
  kIdOptKSpin,
  kIdOptUpdateChk,
  kIdOptUseProxy,
  kIdOptUseDefault,
  kIdOptAddress,
  kIdOptPort,
  // File type dialog ("&Ok" is IDOK, "&Close" IDCANCEL).
  kIdFileTypeText = 500,
  kIdFileTypeBrowse,
  // Scan window ("&Stop" / "&Close" is IDCANCEL, so Escape presses it).
  kIdScanAnimate = 600,
  kIdScanFileInfo,
  kIdScanProgress,
  kIdScanArcFile,
  kIdScanDProgress,
  kIdScanFilesScanned,
  kIdScanElapsedTime,
  kIdScanTimeLeft,
  kIdScanTrojansFound,
  kIdScanFoundList,
  kIdScanCleanBtn,
  kIdScanCleanAllBtn,
  kIdScanDetailsBtn,
  kIdScanTrojanDbBtn,
  kIdScanMinBtn,
  // Trojan list browser ("&Close" is IDCANCEL) and details window ("&Close" is IDCANCEL).
  kIdTListList = 700,
  kIdTListDisplay,
  kIdTListQuickSearch,
  kIdTListLink,
  kIdDetailsText,
};
