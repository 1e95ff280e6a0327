#pragma once

// A push button of a dialog, which shows the default-button frame: on the
// focused push button, or on the template's default one while no push
// button has the focus.

#include <FL/Fl_Button.H>

class PushButton : public Fl_Button {
public:
    PushButton(int x, int y, int w, int h, const char* label, int id, bool isDefault)
        : Fl_Button(x, y, w, h, label), m_id(id), m_isDefault(isDefault) {}

    int Id() const { return m_id; }
    bool ShowsDefaultFrame() const;

    void draw() override;
    int handle(int event) override;

private:
    int m_id;
    bool m_isDefault;
};
