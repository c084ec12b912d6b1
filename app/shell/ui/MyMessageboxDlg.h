// The program's message box (text and OK) and WWAN wait box ("Please waiting." with a
// dot every 2 s until the WWAN card appears, the failure text after about 62 s).
#pragma once

#include "PageFrame.h"
#include "WwanCardCheck.h"

class HU_MyMessageboxDlg : public CPageFrame {
public:
    HU_MyMessageboxDlg();
    ~HU_MyMessageboxDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int m_boxMode = 0;     // 0 message box, 1 wait box
    int m_tickCount = 0;
    int m_waitFailed = 0;
    wchar_t m_text[1024];
    std::unique_ptr<IWwanCardCheck> m_cardCheck;
    CMyBitmapButton m_okButton;
    CStatic m_textStatic;

    // Boxes alive (diagnostics: a replaced box is freed only once its loop has ended).
    static int s_live;
    static const UINT_PTR kWaitTimer = 102;
    static const UINT kWaitInterval = 2000;
};

// The last message box (only one exists at a time); user-interface thread only.
extern HU_MyMessageboxDlg* p_MyMessageboxDlg;

// Shows text (null = empty) with OK; returns when OK is pressed (IDCANCEL). Called from a
// worker thread, it hands the text to the user-interface thread and returns IDCANCEL at once.
INT_PTR ShowMyMessagebox(const wchar_t* text);
// The WWAN wait box; returns when the card was seen or OK was pressed after the failure.
INT_PTR ShowMyWaitbox();
// Names the calling thread the user-interface thread (the one that shows boxes for worker
// threads) and creates its hidden message window. The first thread that shows a box is
// taken when neither this nor ReserveMessageboxUiThread is called.
void SetMessageboxUiThread();
// Names the calling thread at once and leaves its message window to a later
// SetMessageboxUiThread on the same thread (a start-up that creates its own first window
// before). A box that a worker raises in between waits and is shown once the window exists.
void ReserveMessageboxUiThread();
