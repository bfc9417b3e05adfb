// The importers of the tests' build of the program: every plan file holds
// a layout file's text, which comes back as the imported layout (named as
// the loader names the plan) with the sample report beside it.

#include "cv/layout/file/layout_file.hpp"
#include "import_fixture.hpp"
#include "program/importers.hpp"

namespace cv::program {

namespace {

class LayoutFileImporters : public server::Importers {
  public:
    Result<server::Imported> import(std::string_view, std::string_view bytes,
                                    const std::optional<std::string> &, const std::string &name,
                                    const server::ImportOptions &) const override {
        CV_ASSIGN_OR_RETURN(Layout layout, layout_from_json(bytes));
        layout.name = name;
        return server::Imported{std::move(layout), test::sample_report()};
    }
    bool reads_plans() const override { return true; }
};

} // namespace

const server::Importers &program_importers() {
    static const LayoutFileImporters importers;
    return importers;
}

} // namespace cv::program
