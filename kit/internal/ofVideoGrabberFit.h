#pragma once
// Kit-private: how the grabber fits a source's frames to the size it was set
// up for. A source of the set-up aspect is only scaled; one of another aspect
// is first cut to that aspect around its centre, so that faces keep their shape.

#include <opencv2/core.hpp>

namespace ofKitDetail {

// The largest rectangle of the set-up aspect centred in a source frame, in
// whole pixels; the whole frame when the aspects are equal, or when either
// size is empty.
cv::Rect cameraCut(cv::Size source, cv::Size setUp);

}  // namespace ofKitDetail
