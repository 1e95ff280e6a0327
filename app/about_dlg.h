#pragma once

// The About box: the icon, the version line, one more line and OK.

#include "app/ui/dialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CDialog* pParent = nullptr);
};
