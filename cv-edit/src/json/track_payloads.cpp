// The codecs of the edit commands' payloads: track attributes, layers and heights.
#include "track_payloads.hpp"

// Generates the codec bodies for the track attribute, layer and height payloads. The list follows
// the declarations in track_payloads.hpp one for one and in the same order, which makes a
// forgotten entry easy to spot. The macros stand at global scope and take fully qualified names.
// Each type belongs here exactly once, since a second definition of the same codec would not
// compile.
CV_JSON_DEFINE_RECORD(cv::edit::SetTunnel);
CV_JSON_DEFINE_RECORD(cv::edit::SetMastPins);
CV_JSON_DEFINE_RECORD(cv::edit::SetCatenary);
CV_JSON_DEFINE_RECORD(cv::edit::SetClosure);
CV_JSON_DEFINE_RECORD(cv::edit::SetReferenceParts);
CV_JSON_DEFINE_RECORD(cv::edit::SetTrackClass);
CV_JSON_DEFINE_RECORD(cv::edit::SetSupport);
CV_JSON_DEFINE_RECORD(cv::edit::SetBallast);
CV_JSON_DEFINE_RECORD(cv::edit::SetSleepers);
CV_JSON_DEFINE_RECORD(cv::edit::SetRails);
CV_JSON_DEFINE_RECORD(cv::edit::SetBridge);
CV_JSON_DEFINE_RECORD(cv::edit::SetLayer);
CV_JSON_DEFINE_RECORD(cv::edit::RenameLayer);
CV_JSON_DEFINE_RECORD(cv::edit::AddLayer);
CV_JSON_DEFINE_RECORD(cv::edit::DeleteLayer);
CV_JSON_DEFINE_RECORD(cv::edit::MoveLayer);
CV_JSON_DEFINE_RECORD(cv::edit::SetLayerFlags);
CV_JSON_DEFINE_RECORD(cv::edit::MergeLayer);
CV_JSON_DEFINE_RECORD(cv::edit::SplitLayer);
CV_JSON_DEFINE_RECORD(cv::edit::SetHeights);
CV_JSON_DEFINE_RECORD(cv::edit::Raise);
CV_JSON_DEFINE_RECORD(cv::edit::SetGrade);
CV_JSON_DEFINE_RECORD(cv::edit::SetGradeBetween);
CV_JSON_DEFINE_RECORD(cv::edit::SetProfile);
CV_JSON_DEFINE_RECORD(cv::edit::Refit);
CV_JSON_DEFINE_RECORD(cv::edit::LockHeight);
CV_JSON_DEFINE_RECORD(cv::edit::TurnoutGrade);
