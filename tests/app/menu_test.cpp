/*
 * Checks menus as plain lists of items: appending to the end, graying by command id, and filling
 * in the window commands that a style allows. The styles for the default menu come from the real
 * dialog templates, so changing a template's style bits can fail a test here.
 */
#include "app/ui/menu.h"

#include <gtest/gtest.h>

#include "app/resources.h"

TEST(AppendMenu, SeparatorTakesNeitherIdNorText) {
    CMenu menu;
    EXPECT_TRUE(menu.AppendMenu(MF_SEPARATOR, 0x10, "ignored"));
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    // The flags are compared whole, so a separator may carry no other bit, such as MF_GRAYED.
    EXPECT_EQ(menu.GetItem(0).flags, MF_SEPARATOR);
    EXPECT_EQ(menu.GetItem(0).id, 0u);
    EXPECT_EQ(menu.GetItem(0).text, "");
}

TEST(AppendMenu, StringItemsGoAtTheEndInOrder) {
    CMenu menu;
    EXPECT_TRUE(menu.AppendMenu(MF_STRING, 1, "one"));
    EXPECT_TRUE(menu.AppendMenu(MF_SEPARATOR));
    EXPECT_TRUE(menu.AppendMenu(MF_STRING, IDM_ABOUTBOX, LoadStringResource(IDS_ABOUTBOX)));
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    // The separator takes an index of its own, so the About item is at 2, not 1.
    EXPECT_EQ(menu.GetItem(2).id, IDM_ABOUTBOX);
    EXPECT_EQ(menu.GetItem(2).text, "Kirune のﾊﾞｰｼﾞｮﾝ情報(&A)...");
}

TEST(AppendMenu, StringItemWithoutTextIsRefused) {
    CMenu menu;
    EXPECT_FALSE(menu.AppendMenu(MF_STRING, 5, nullptr));
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
}

TEST(EnableMenuItem, GraysAndRestoresOnlyThatCommand) {
    CMenu menu;
    FillDefaultWindowMenu(menu, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    menu.EnableMenuItem(SC_MAXIMIZE, FALSE);
    // Restore starts out grayed in the default menu, so this call has to clear the flag. Maximize
    // is then the only grayed command left.
    menu.EnableMenuItem(SC_RESTORE, TRUE);
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const MenuItem& item = menu.GetItem(i);
        // Separators all have id 0 and name no command, so graying does not concern them.
        if (item.flags & MF_SEPARATOR) continue;
        EXPECT_EQ((item.flags & MF_GRAYED) != 0, item.id == SC_MAXIMIZE) << item.text;
    }
}

// A resizable window with both boxes lists every window command, Close last;
// a window without them (the About box) offers only Close.
TEST(DefaultWindowMenu, ListsTheCommandsTheWindowStyleAllows) {
    CMenu menu;
    FillDefaultWindowMenu(menu, FindDialogTemplate(IDD_RENDER)->style);
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    EXPECT_EQ(menu.GetItem(0).id, SC_RESTORE);
    EXPECT_TRUE(menu.GetItem(0).flags & MF_GRAYED);  // not yet minimised or maximised
    EXPECT_EQ(menu.GetItem(1).id, SC_MINIMIZE);
    EXPECT_EQ(menu.GetItem(2).id, SC_MAXIMIZE);
    EXPECT_EQ(menu.GetItem(3).flags, MF_SEPARATOR);
    EXPECT_EQ(menu.GetItem(4).id, SC_CLOSE);
    // None of them is mistaken for the About item.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        EXPECT_NE(menu.GetItem(i).id & 0xFFF0, IDM_ABOUTBOX) << menu.GetItem(i).text;

    // The same menu is filled again on purpose: the old five items must be replaced, or the count
    // would be 6 instead of 1.
    FillDefaultWindowMenu(menu, FindDialogTemplate(IDD_ABOUTBOX)->style);
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_EQ(menu.GetItem(0).id, SC_CLOSE);
}
