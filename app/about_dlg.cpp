/*
 * Binds the About box to its IDD_ABOUTBOX template; CDialog does the rest.
 */
#include "app/about_dlg.h"

#include "app/resources.h"

CAboutDlg::CAboutDlg(CDialog* pParent) : CDialog(FindDialogTemplate(IDD_ABOUTBOX), pParent) {}
