// The codecs of the edit commands' payloads: modules, boards, drawings,
// templates and the layout's own records.
#include "modules_payloads.hpp"

// These lines pair with the declarations in the header. A record that is declared there and has no
// line here compiles wherever it is used and then fails to link.
CV_JSON_DEFINE_RECORD(cv::edit::RemoveModule);
CV_JSON_DEFINE_RECORD(cv::edit::RemoveOnModule);
CV_JSON_DEFINE_RECORD(cv::edit::SetBoardModule);
CV_JSON_DEFINE_RECORD(cv::edit::FindPlates);
CV_JSON_DEFINE_RECORD(cv::edit::MoveModules);
CV_JSON_DEFINE_RECORD(cv::edit::MoveModule);
CV_JSON_DEFINE_RECORD(cv::edit::JoinPlates);
CV_JSON_DEFINE_RECORD(cv::edit::ImportModule);
CV_JSON_DEFINE_RECORD(cv::edit::PlaceCombination);
CV_JSON_DEFINE_RECORD(cv::edit::UpdateBoard);
CV_JSON_DEFINE_RECORD(cv::edit::RemoveBoard);
CV_JSON_DEFINE_RECORD(cv::edit::UpdateDrawing);
CV_JSON_DEFINE_RECORD(cv::edit::RemoveDrawing);
CV_JSON_DEFINE_RECORD(cv::edit::DrawingsToBoards);
CV_JSON_DEFINE_RECORD(cv::edit::BoardToDrawing);
CV_JSON_DEFINE_RECORD(cv::edit::SetProperties);
// Recursive: the batch's commands are read by the list codec in commands.cpp, which comes back
// here for a batch inside a batch.
CV_JSON_DEFINE_RECORD(cv::edit::Batch);
CV_JSON_DEFINE_RECORD(cv::edit::UpdateTemplate);
CV_JSON_DEFINE_RECORD(cv::edit::ApplyTemplate);
