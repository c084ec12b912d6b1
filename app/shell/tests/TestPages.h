// Pages built on the frame for the UI tests: a page with every skinned control, a child
// page and a grandchild page for the close protocol.
#pragma once

#include "BitComboBox.h"
#include "BitmapSlider.h"
#include "PageFrame.h"

#include <mutex>
#include <string>
#include <vector>

// What the pages saw, read by the test thread.
struct TestLog {
    // Guards events. It is not recursive, so a method that holds it must not call another method
    // of this struct.
    std::mutex lock;
    std::vector<std::wstring> events;
    void Add(const std::wstring& e) {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
    }
    // Returns a copy, so the caller can walk through it while the pages go on adding events.
    std::vector<std::wstring> Snapshot() {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(lock);
        events.clear();
    }
    // Counts the events that start with the prefix: "click:switch" matches both "click:switch:0"
    // and "click:switch:1", and an empty prefix matches every event.
    int Count(const std::wstring& prefix) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& e : events)
            if (e.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }
};
extern TestLog g_log;

class TestGrandChild : public CPageFrame {
public:
    TestGrandChild();
    ~TestGrandChild() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnClosePages() override;
    // Raised by the constructor and lowered by the destructor, so a value above zero after a test
    // means a page object was left over.
    static int s_live;
};

class TestChild : public CPageFrame {
public:
    TestChild();
    ~TestChild() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnClosePages() override;
    void DestroyChildPages() override;
    CMyBitmapButton m_open;
    // Owned by this page and deleted in its destructor; null until the page is first opened.
    TestGrandChild* m_grandChild = nullptr;
    static int s_live;
};

class TestPage : public CPageFrame {
public:
    TestPage();
    ~TestPage() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DestroyChildPages() override;

    CMyBitmapButton m_switch, m_grey, m_open, m_message;
    CBitComboBox m_combo{471, 470, 472};
    // Not bound to a dialog control: OnInitDialog creates it and sets its range.
    CBitmapSlider m_slider;
    CStatic m_label;
    // Owned like TestChild::m_grandChild, so deleting the page also deletes the whole chain below
    // it.
    TestChild* m_child = nullptr;
    static int s_live;
};
