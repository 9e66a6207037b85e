// Contrast between two colours as WCAG 2 measures it, and the rule that picks
// the colour of the window's captions.
#pragma once

#include <QColor>

namespace quillaby {

// The least contrast at which normal text reads well (WCAG 2, level AA).
inline constexpr double kLeastTextContrast = 4.5;

// The captions' colour where the theme lets it read.
inline const QColor kNavy{0, 0, 128};

// Relative luminance of an sRGB colour: 0 for black to 1 for white. Alpha is
// ignored.
double RelativeLuminance(const QColor& colour);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on
// white; the order of the arguments does not matter.
double ContrastRatio(const QColor& a, const QColor& b);

// The colour to write a caption in on background: navy where it reaches
// kLeastTextContrast against it, else themeText, the theme's own text colour.
QColor CaptionColour(const QColor& background, const QColor& themeText);

} // namespace quillaby
