// CHX4400_UtilityDlg: the program's home screen, the one modeless dialog. Six skinned
// buttons (Exit and the five areas) laid out by model, the location area hidden for the
// customer code "QZ", pulled to the foreground for its first seconds, and the root of the
// page tree in the close protocol.
#pragma once

#include "TrayWnd.h"  // before the page frame (message names)

#include "MainPages.h"
#include "MyBitmapButton.h"
#include "PageFrame.h"
#include "app_resource.h"

#include <string>

class CHX4400_UtilityDlg : public CPageFrame {
 public:
  enum { IDD = IDD_HX4400_UTILITY_DIALOG };
  static constexpr UINT_PTR kForegroundTimer = 102;
  static constexpr UINT kForegroundPeriodMs = 3000;

  // Records itself as the hot-key window's main dialog.
  explicit CHX4400_UtilityDlg(CTrayWnd* tray = g_pTrayWnd);
  ~CHX4400_UtilityDlg() override;

  // The page the hot-key window asked for: 0 home, 2 vehicle, 4 settings (2 and 4 show
  // only Exit until that page returns). Set before the window is created.
  int jumpID = 0;

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter and Escape do not end the home screen; only the hot-key window closes it.
  void OnOK() override {}
  void OnCancel() override {}

  void OnClicked_MainExit();
  void OnClicked_MainDevInfo();
  void OnClicked_MainVehicle();
  void OnClicked_MainComm();
  void OnClicked_MainSetting();
  void OnClicked_MainLocation();

  CMyBitmapButton m_btnExit, m_btnDevInfo, m_btnVehicle, m_btnComm, m_btnSetting, m_btnLocation;

 private:
  bool IsTallModel() const;  // "LP5120" or "LP5110": the 1024x768 layout
  bool HidesLocation() const;  // the customer-code rule
  void ApplyCustomerCodeRule(bool moveButtons);
  // A page of the five: trace, open it; traced when this program has no such page.
  bool OpenPage(MainPage page, CMyBitmapButton* clicked, const wchar_t* handler);
  // After the vehicle or settings page: all page buttons back, less Location under "QZ".
  void RestorePageButtons();

  CTrayWnd* m_tray;
  HICON m_hIcon = nullptr;
  int m_openPages = 0;  // pages of this dialog whose modal loop runs
  std::wstring m_hardTypeText;
};

// Program-wide values of the main dialog.
extern int m_topRetryMax;
extern int m_topRetryCount;
extern std::wstring g_customCode;
