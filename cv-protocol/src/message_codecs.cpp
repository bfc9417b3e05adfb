// The compiled codecs of the server's messages described in
// records/messages.hpp.

#include "records/messages.hpp"

// These macros expand from the Record descriptions, so a field is added or renamed there and not
// here.
CV_JSON_DEFINE_RECORD(cv::protocol::PhotoView);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Welcome);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Sensor);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::AccessoryState);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Power);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::SensorSnapshot);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::QueryResult);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Event);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Error);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::BusRequest);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::EditResult);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::LayoutChanged);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Window);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Photo);
CV_JSON_DEFINE_RECORD(cv::protocol::msg::Selection);
// The union has a tag key but no fields of its own, hence the other macro. ServerMsg reads and
// writes whole lines through this codec, which picks the record by its "type" value.
CV_JSON_DEFINE_CODEC(cv::protocol::ServerMsgKind);
