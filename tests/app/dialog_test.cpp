#include "app/ui/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resources.h"
#include "case_name.h"

namespace {

// The render dialog's template with handlers that note what reached them.
// No window is built: presses and the ending are the dialog's own business.
class NotingDialog : public CDialog {
public:
    NotingDialog() : CDialog(FindDialogTemplate(IDD_RENDER), nullptr) {}

    void OnOK() override {
        reached.push_back("OK");
        CDialog::OnOK();
    }
    void OnCancel() override {
        reached.push_back("Cancel");
        CDialog::OnCancel();
    }
    void OnCommand(int nID) override { reached.push_back("command " + std::to_string(nID)); }

    std::vector<std::string> reached;
};

struct PressCase {
    const char* name;
    int id;
    const char* handler;
};

class PressButtonTest : public testing::TestWithParam<PressCase> {};

void PrintTo(const PressCase& press, std::ostream* out) {
    *out << "button " << press.id;
}

TEST_P(PressButtonTest, ReachesItsHandler) {
    NotingDialog dialog;
    dialog.PressButton(GetParam().id);
    EXPECT_EQ(dialog.reached, std::vector<std::string>{GetParam().handler});
}

// A press handled after the dialog was ended (OK, Cancel and the close box
// end it; a later press in the same drain of events comes too late) starts
// nothing, whichever button it is.
TEST_P(PressButtonTest, DoesNothingOnceTheDialogIsEnding) {
    for (int ending : {IDOK, IDCANCEL}) {
        NotingDialog dialog;
        dialog.EndDialog(ending);
        dialog.PressButton(GetParam().id);
        EXPECT_TRUE(dialog.reached.empty())
            << "ended with " << ending << ", then reached " << dialog.reached.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressButtonTest,
                         testing::Values(PressCase{"OK", IDOK, "OK"},
                                         PressCase{"Cancel", IDCANCEL, "Cancel"},
                                         PressCase{"Render", IDC_RENDER, "command 1000"}),
                         [](const testing::TestParamInfo<PressCase>& info) {
                             return CaseName(info.param.name);
                         });

TEST(PressButton, TheFirstStopEndsTheDialogAndLaterPressesAreIgnored) {
    NotingDialog dialog;
    dialog.PressButton(IDC_RENDER);
    dialog.PressButton(IDOK);
    dialog.PressButton(IDC_RENDER);
    dialog.PressButton(IDCANCEL);
    EXPECT_EQ(dialog.reached, (std::vector<std::string>{"command 1000", "OK"}));
}

}  // namespace
