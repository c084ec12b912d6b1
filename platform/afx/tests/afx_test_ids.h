/*
 * Plain macro integers for a dialog and control, usable in resource scripts too.
 */
#pragma once
#define IDD_AFX_PLAIN 7001
#define IDC_AFX_ACT 7002
