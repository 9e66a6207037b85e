// The conversion of the upper pane's text, on the pane's Unicode text.
#pragma once

#include "convert/convert.h"

#include <QString>

#include <cstddef>

namespace quillaby {

struct TPaneConversion {
    QString Converted;
    std::size_t Consumed = 0; // characters gone through, CR and LF included
};

// Converts text through the encoder's UTF-8 interface, piece by piece, with
// the result ConvertToReferences gives for the whole text: every character of
// any script comes back, converted or as it was.
TPaneConversion ConvertPaneText(const QString& text, const TConvertOptions& options);

} // namespace quillaby
