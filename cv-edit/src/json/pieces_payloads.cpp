// The codecs of the edit commands' payloads: pieces, flex track and connections.
#include "pieces_payloads.hpp"

// Generates the codec bodies for the payloads declared in pieces_payloads.hpp, one line per type
// and in the same order. A payload added to the header's declarations needs its line here too,
// because other sources rely on this single definition.
CV_JSON_DEFINE_RECORD(cv::edit::AddPiece);
CV_JSON_DEFINE_RECORD(cv::edit::AdoptFlex);
CV_JSON_DEFINE_RECORD(cv::edit::SplitFlex);
CV_JSON_DEFINE_RECORD(cv::edit::Delete);
CV_JSON_DEFINE_RECORD(cv::edit::Move);
CV_JSON_DEFINE_RECORD(cv::edit::Rotate);
CV_JSON_DEFINE_RECORD(cv::edit::Mirror);
CV_JSON_DEFINE_RECORD(cv::edit::Join);
CV_JSON_DEFINE_RECORD(cv::edit::Unjoin);
CV_JSON_DEFINE_RECORD(cv::edit::Pin);
CV_JSON_DEFINE_RECORD(cv::edit::TurnPiece);
CV_JSON_DEFINE_RECORD(cv::edit::SetPieceValues);
CV_JSON_DEFINE_RECORD(cv::edit::SetTrackEnd);
CV_JSON_DEFINE_RECORD(cv::edit::Connect);
CV_JSON_DEFINE_RECORD(cv::edit::Parallel);
