#include "app/ui/dialog_font.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>

// Whether fontconfig has the face itself, not just a stand-in it would offer
// for the name.
static bool FontconfigHasFace(const char* face) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face));
    if (!pattern) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    FcChar8* family = nullptr;
    for (int i = 0;
         match && !found && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        found = std::strcmp(reinterpret_cast<const char*>(family), face) == 0;
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

void SetDialogFont(const char* face, int pointSize) {
    // The toolkit keeps the name's pointer, and reads a leading 'B', 'I' or
    // 'P' as a style, so a plain face is named with a leading space.
    static std::string plainName;
    if (plainName != std::string(" ") + face && FontconfigHasFace(face)) {
        plainName = std::string(" ") + face;
        Fl::set_font(FL_HELVETICA, plainName.c_str());
    }
    FL_NORMAL_SIZE = PointsToPixels(pointSize);
}

DialogBaseUnits DialogFontBaseUnits() {
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int width = int(fl_width("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") + 0.5);
    return ComputeBaseUnits(width, fl_height());
}
