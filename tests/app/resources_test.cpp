/*
 * Pins the program's built-in resources to literal values: strings, both dialog templates, the
 * icon and the version record. Resources are looked up by id, and an unknown id gives an empty
 * string for texts and a null pointer for dialogs and icons. Styles are compared as whole 32-bit
 * words, so a changed bit shows even if no test names it. A deliberate change to a resource
 * therefore needs the matching change here.
 */
#include "app/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ui/ui_types.h"

// The texts keep their half-width katakana (U+FF61..U+FF9F), spelled here
// by code point so that an editor's conversion to full width shows.
TEST(Strings, AboutItemText) {
    EXPECT_STREQ(LoadStringResource(IDS_ABOUTBOX),
                 "Kirune \u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831(&A)...");
    EXPECT_STREQ(LoadStringResource(12345), "");
}

TEST(Dialogs, RenderDialog) {
    const DialogTemplate* t = FindDialogTemplate(IDD_RENDER);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cx, 326);
    EXPECT_EQ(t->cy, 273);
    // Resizable, with minimise and maximise boxes, and its own font.
    EXPECT_EQ(t->style, 0x90CF0040u);
    EXPECT_EQ(t->exStyle, 0x00040000u);  // a window of its own in the task list
    EXPECT_STREQ(t->caption, "Kirune");
    EXPECT_EQ(t->fontPointSize, 9);
    // This must stop the test on a mismatch, because the loop below indexes three controls.
    ASSERT_EQ(t->controlCount, 3);
    // The rows stand in the template's own order, since the loop pairs them by index. The low four
    // bits of a button's style hold its kind: the 1 in OK's style is BS_DEFPUSHBUTTON, and the
    // other two buttons have 0 there.
    struct Expected {
        int id;
        const char* text;
        int x, y, cx, cy;
        uint32_t style;
    } expected[] = {
        {IDOK, "OK", 7, 7, 50, 14, 0x50010001},
        {IDCANCEL, "\uff77\uff6c\uff9d\uff7e\uff99", 7, 28, 50, 14, 0x50010000},
        {IDC_RENDER, "Render", 7, 49, 51, 28, 0x50010000},
    };
    for (int i = 0; i < 3; ++i) {
        const DialogControl& c = t->controls[i];
        EXPECT_EQ(c.controlClass, ControlClass::Button);
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_STREQ(c.text, expected[i].text);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.cx, expected[i].cx);
        EXPECT_EQ(c.cy, expected[i].cy);
        EXPECT_EQ(c.style, expected[i].style) << c.text;
    }
}

TEST(Dialogs, AboutBox) {
    const DialogTemplate* t = FindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cx, 235);
    EXPECT_EQ(t->cy, 55);
    EXPECT_EQ(t->style, 0x80C800C0u);
    // Without these bits the default window menu offers this dialog only Close.
    EXPECT_EQ(t->style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_STREQ(t->caption, "Kirune\u306e\uff8a\uff9e\uff70\uff7c\uff9e\uff6e\uff9d\u60c5\u5831");
    ASSERT_EQ(t->controlCount, 4);
    EXPECT_EQ(t->controls[0].style, 0x50000003u);
    EXPECT_EQ(t->controls[0].style & SS_TYPEMASK, SS_ICON);
    // Compared by address: the control must point to the very artwork that the icon's handle leads
    // to, not to an equal copy.
    EXPECT_EQ(t->controls[0].icon, IconArtwork(LoadIconResource(IDI_APP)));
    EXPECT_EQ(t->controls[0].x, 11);
    EXPECT_EQ(t->controls[0].y, 17);
    EXPECT_STREQ(t->controls[1].text, "Kirune Version 1.0");
    EXPECT_EQ(t->controls[1].style, 0x50020080u);
    EXPECT_EQ(t->controls[2].y, 25);
    EXPECT_EQ(t->controls[2].style, 0x50020000u);
    // The wording is left open here; the text only has to be there.
    EXPECT_GT(std::strlen(t->controls[2].text), 0u);
    EXPECT_EQ(t->controls[3].id, IDOK);
    EXPECT_EQ(t->controls[3].x, 178);
    EXPECT_EQ(t->controls[3].style, 0x50030001u);
    // 0x50030001 & 0xF is 1, so OK is the default button here as in the render dialog.
    EXPECT_EQ(t->controls[3].style & 0xF, BS_DEFPUSHBUTTON);
    EXPECT_EQ(FindDialogTemplate(101), nullptr);
}

// Icon 128: 32 x 32 and 16 x 16, every pixel a palette letter or transparent.
TEST(Icons, AppIconHasBothSizesInSixteenColours) {
    const IconResource* icon = IconArtwork(LoadIconResource(IDI_APP));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconResource(129), nullptr);
    for (const IconImage* image : {&icon->big, &icon->small}) {
        // The side follows from which image the pointer refers to: 32 for the big one, 16 for the
        // small one.
        int side = image == &icon->big ? 32 : 16;
        ASSERT_EQ(image->width, side);
        ASSERT_EQ(image->height, side);
        for (int y = 0; y < side; ++y) {
            // The length has to be checked before the letters. It keeps x inside the row, and
            // strchr also finds the terminating zero, so the letter check alone would accept the
            // end of a short row.
            ASSERT_EQ(std::strlen(image->rows[y]), size_t(side)) << "row " << y;
            for (int x = 0; x < side; ++x)
                EXPECT_NE(std::strchr("0123456789ABCDEF ", image->rows[y][x]), nullptr);
        }
    }
}

TEST(VersionRecord, NamesTheProgram) {
    EXPECT_STREQ(VERSION_RECORD.fileVersion, "1.0.0.1");
    EXPECT_STREQ(VERSION_RECORD.productVersion, "1.0.0.1");
    // 0x0411 is the Windows language id for Japanese, and 1200 is the code page number of UTF-16.
    EXPECT_EQ(VERSION_RECORD.language, 0x0411);
    EXPECT_EQ(VERSION_RECORD.codePage, 1200);
    EXPECT_STREQ(VERSION_RECORD.fileDescription,
                 "Kirune MFC \uff71\uff8c\uff9f\uff98\uff79\uff70\uff7c\uff6e\uff9d");
    EXPECT_STREQ(VERSION_RECORD.productName,
                 "Kirune \uff71\uff8c\uff9f\uff98\uff79\uff70\uff7c\uff6e\uff9d");
    EXPECT_STREQ(VERSION_RECORD.internalName, "Kirune");
}
