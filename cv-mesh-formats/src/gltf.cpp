// glTF 2.0, JSON or GLB. tinygltf parses and checks the document; the
// buffers, the node walk and the accessor reads are this file's own, each
// read checked against the buffers it lands in.
//
// tinygltf would load buffers and images itself, with rules of its own
// (a few data-URI media types, percent-decoded names, sizes that must
// match, images decoded). So the document it is given has every buffer
// replaced by a one-byte stand-in and no images, and its file callbacks
// refuse every file: the buffers' contents are gathered here, from the
// GLB's binary chunk, data URIs of any media type, and files inside the
// model's folder only (own models reach viewers on the network). Only
// buffers that a view uses are gathered, each file read once and only as
// far as its buffers' byteLength, all of them within one budget.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <openssl/evp.h>
#include <tiny_gltf.h>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace fs = std::filesystem;

namespace {

std::string os_error(int err) {
    return fmt::format("{} (os error {})", std::strerror(err), err);
}

// ---- the container ----------------------------------------------------------

constexpr const char *kVersion1 =
    "glTF: glTF 1.0 files are not supported: save the model as glTF 2.0";

// Both are views into the bytes given to read_gltf, so a Container lasts only as long as those do.
// An empty `bin` means the file has no binary chunk, which becomes an error only when a buffer
// that some view uses needs it.
struct Container {
    std::string_view json;
    std::optional<std::string_view> bin;
};

Result<Container> split_glb(std::string_view b) {
    // 20 bytes are the 12-byte file header and the 8-byte header of the first chunk. Every
    // fixed-offset read below relies on this check; the caller has already matched the first four
    // bytes.
    if (b.size() < 20)
        return fail("glTF: the GLB file ends within its header");
    if (std::uint32_t v = detail::le_u32(b, 4); v != 2)
        return v == 1 ? fail(kVersion1) : fail(fmt::format("glTF: GLB version {}, not 2", v));
    // The lengths are widened to 64 bits, so that sums such as 20 + j cannot wrap for a chunk
    // length near 2^32. From here on the header's total, not the size of the bytes, is the bound:
    // a total smaller than the file is accepted and what follows it is ignored.
    const std::uint64_t total = detail::le_u32(b, 8);
    if (total < 20 || total > b.size())
        return fail(fmt::format("glTF: the GLB header gives a length of {} bytes for a file of {}",
                                total, b.size()));
    const std::uint64_t j = detail::le_u32(b, 12);
    if (detail::le_u32(b, 16) != 0x4E4F534A)
        return fail("glTF: the GLB file does not begin with its JSON chunk");
    if (20 + j > total)
        return fail("glTF: the GLB's JSON chunk runs past the file's end");
    Container c{b.substr(20, j), std::nullopt};
    const std::uint64_t next = 20 + j;
    // The subtraction cannot go below zero, since 20 + j <= total was checked above. Fewer than 8
    // bytes left, or a second chunk of another type, leaves `bin` empty without an error.
    if (total - next >= 8 && detail::le_u32(b, next + 4) == 0x004E4942) {
        const std::uint64_t n = detail::le_u32(b, next);
        if (next + 8 + n > total)
            return fail("glTF: the GLB's binary chunk runs past the file's end");
        c.bin = b.substr(next + 8, n);
    }
    return c;
}

// ---- buffers ----------------------------------------------------------------

// Where a buffer's contents come from, as the original document said.
struct BufferSource {
    // Chunk stays the kind of a buffer whose uri is absent or empty; prepare sets the other two.
    enum Kind { Chunk, Data, File } kind = Chunk;
    std::string uri;
    std::optional<std::uint64_t> byte_length; // none when absent or not a count
};

// What all the buffers of one model may hold together, beyond the model
// file itself.
constexpr std::uint64_t kBufferBudget = kMaxModelBytes;

// Standard base64 with its padding, nothing else (no white space).
Result<std::string> decode_base64(std::string_view s, std::size_t buffer) {
    auto bad = [&] { return fail(fmt::format("glTF: buffer {}: its data is not base64", buffer)); };
    // EVP_DecodeBlock takes its length as an int, so a longer text has to be refused before the
    // cast.
    if (s.size() % 4 != 0 || s.size() > std::numeric_limits<int>::max())
        return bad();
    // At most two '=' count as padding. In "====" the other two reach the alphabet check below and
    // are refused there.
    std::size_t pad = 0;
    while (pad < 2 && pad < s.size() && s[s.size() - 1 - pad] == '=')
        ++pad;
    // EVP_DecodeBlock skips white space around the text by itself, so the alphabet is checked here
    // first to keep to the strict form.
    for (std::size_t i = 0; i + pad < s.size(); ++i) {
        char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/'))
            return bad();
    }
    std::string out(s.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(s.data()),
                            static_cast<int>(s.size()));
    // EVP_DecodeBlock writes three bytes for every four characters and turns padding into zero
    // bytes, which the resize then cuts off. "AAAA" gives 3 bytes; "AAA=" also decodes to 3, and
    // with pad = 1 it ends as 2.
    if (n < 0 || static_cast<std::size_t>(n) != out.size())
        return bad();
    out.resize(out.size() - pad);
    return out;
}

// The folders and name of a buffer file named by `uri`, which must lie
// inside the model's folder: no absolute or drive path, no "..".
Result<std::vector<std::string>> buffer_path(const std::string &uri) {
    auto outside = [&] {
        return fail("glTF: a buffer outside the model's folder: " + detail::quoted(uri));
    };
    // The colon refuses drive letters and uris with a scheme alike. It also refuses a plain file
    // name that has a colon in it.
    if (uri.starts_with('/') || uri.starts_with('\\') || uri.find(':') != std::string::npos)
        return outside();
    std::vector<std::string> parts;
    // The first pass only looks for "..", splitting at both kinds of slash, so "a\..\b" is refused
    // even where a backslash is an ordinary character in a name. Both loops run to i == uri.size()
    // so that the last part, which no slash follows, is handled too.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= uri.size(); ++i)
        if (i == uri.size() || uri[i] == '/' || uri[i] == '\\') {
            std::string part = uri.substr(start, i - start);
            if (part == "..")
                return outside();
            start = i + 1;
        }
    // Backslashes separate folders only where the system says so.
    start = 0;
    // Empty parts and "." are dropped, so "./tex//a.bin" gives "tex", "a.bin", the same as
    // "tex/a.bin"; read_gltf relies on this to see that two uris name one file. A uri such as "./"
    // leaves no parts at all, which read_buffer_file reports as a directory.
    for (std::size_t i = 0; i <= uri.size(); ++i)
        if (i == uri.size() || uri[i] == '/') {
            std::string part = uri.substr(start, i - start);
            if (!part.empty() && part != ".")
                parts.push_back(part);
            start = i + 1;
        }
    return parts;
}

// The first `need` bytes of the buffer file at `parts` below `folder`,
// with no symbolic link on the way; a shorter file fails, naming
// `buffer`.
Result<std::string> read_buffer_file(const fs::path &folder, const std::string &uri,
                                     const std::vector<std::string> &parts, std::uint64_t need,
                                     std::size_t buffer) {
    // Used in messages only. The file itself is reached one part at a time from an open folder,
    // never through this joined path.
    const fs::path joined = folder / uri;
    auto failed = [&](int err) {
        return fail("glTF: " + detail::quoted(joined.string()) + ": " + os_error(err));
    };
    if (parts.empty())
        return failed(EISDIR);
    // The model's folder may itself be reached through a link, as this call has no O_NOFOLLOW; the
    // refusal of links begins with the first part below it.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Each part is opened relative to the directory opened before it. O_NOFOLLOW guards only
        // the last component of a path, which is why the parts go one by one. O_NONBLOCK keeps the
        // open of a FIFO without a writer from hanging; the S_ISREG test below then refuses it.
        int next = ::openat(fd, parts[i].c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (last ? O_NONBLOCK : O_DIRECTORY));
        if (next < 0) {
            // Saved at once, since fstatat and close may change errno. The extra fstatat is needed
            // because opening a link with O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR in
            // place of ELOOP.
            int err = errno;
            // A link ends the way, whichever error the system gave for it.
            struct stat st {};
            bool link =
                err == ELOOP || (::fstatat(fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 S_ISLNK(st.st_mode));
            ::close(fd);
            if (link)
                return fail("glTF: a buffer outside the model's folder: " + detail::quoted(uri));
            return failed(err);
        }
        ::close(fd);
        // Exactly one descriptor is open between rounds: the parent is closed as soon as its child
        // is open. After the loop `fd` is the buffer file.
        fd = next;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // `st` starts zeroed, so when fstat itself fails this reports EINVAL.
        return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    auto shorter = [&](std::uint64_t size) {
        return fail(fmt::format("glTF: buffer {}: {} holds {} bytes, fewer than its byteLength {}",
                                buffer, detail::quoted(joined.string()), size, need));
    };
    // Compared before the string is made, so that a byteLength far beyond the real file costs no
    // memory.
    if (static_cast<std::uint64_t>(st.st_size) < need) {
        ::close(fd);
        return shorter(static_cast<std::uint64_t>(st.st_size));
    }
    std::string out(static_cast<std::size_t>(need), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return failed(err);
        }
        // The file may have been cut short since fstat; the loop then ends early and the check
        // after it reports the bytes that did arrive.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < need)
        return shorter(got);
    return out;
}

// ---- the document tinygltf sees -----------------------------------------------

// Required extensions that touch only what is not read here (materials,
// textures): a file that needs them still has its geometry as glTF 2.0
// itself gives it.
bool ignorable_extension(std::string_view name) {
    // A required KHR_materials_unlit passes, while KHR_draco_mesh_compression is refused, because
    // it keeps the geometry itself in a form the accessor reads below do not know.
    return name.starts_with("KHR_materials_") || name.starts_with("KHR_texture_") ||
           name.starts_with("EXT_texture_");
}

// `text` is the rewritten document for tinygltf, and `buffers` has one entry for each buffer in
// the document's order, so a view's buffer number is valid in both.
struct Prepared {
    std::string text;
    std::vector<BufferSource> buffers;
};

Result<Prepared> prepare(std::string_view json_text) {
    auto doc = json::parse(json_text);
    if (!doc.ok())
        return fail("glTF: " + doc.error());
    if (!doc->is_object())
        return fail("glTF: the document is not a JSON object");
    if (const json::Value *asset = doc->find("asset"))
        if (const json::Value *v = asset->find("version")) {
            // The version may be text or a number. "1" and "1.0" match, "10.0" does not, since the
            // prefix tested includes the dot.
            const bool one = v->is_string()
                                 ? v->as_string() == "1" || v->as_string().starts_with("1.")
                                 : v->is_number() && v->to_double() == 1;
            if (one)
                return fail(kVersion1);
        }
    if (const json::Value *required = doc->find("extensionsRequired");
        required && required->is_array())
        for (const json::Value &e : required->as_array())
            if (e.is_string() && !ignorable_extension(e.as_string()))
                return fail(fmt::format(
                    "glTF: the file requires the extension {}, which is not supported here",
                    detail::quoted(e.as_string())));
    Prepared p;
    json::Object top;
    // Members other than images and buffers are copied unchanged and in their order, so every
    // index that nodes, meshes, accessors and views use still means the same after the rewrite.
    for (const json::Member &m : doc->as_object()) {
        if (m.key == "images")
            continue;
        if (m.key != "buffers") {
            top.push_back(m);
            continue;
        }
        if (!m.value.is_array())
            return fail("glTF: \"buffers\" is not a list");
        json::Array stand_ins;
        for (const json::Value &b : m.value.as_array()) {
            // The index this buffer is about to get, as nothing has been pushed for it yet; the
            // messages below name the buffer by it.
            const std::size_t i = p.buffers.size();
            if (!b.is_object())
                return fail(fmt::format("glTF: buffer {} is not an object", i));
            BufferSource src;
            if (const json::Value *uri = b.find("uri")) {
                if (!uri->is_string())
                    return fail(fmt::format("glTF: buffer {}: its uri is not text", i));
                src.uri = std::string(uri->as_string());
                if (!src.uri.empty())
                    src.kind =
                        src.uri.starts_with("data:") ? BufferSource::Data : BufferSource::File;
            }
            // Zero, negative and fractional values all count as absent, and the sign is tested
            // before as_uint converts. That alone is no error: only a buffer in a file must have a
            // length, and read_gltf checks it there.
            if (const json::Value *n = b.find("byteLength");
                n && n->is_integer() && n->to_double() > 0)
                src.byte_length = n->as_uint();
            p.buffers.push_back(std::move(src));
            json::Object stand_in;
            // The declared length and the data agree at one byte. The true lengths never reach
            // tinygltf, so whether a view fits its buffer is decided later, by view_bytes against
            // the gathered contents.
            stand_in.push_back({"byteLength", json::Value(std::uint64_t{1})});
            stand_in.push_back({"uri", json::Value("data:application/octet-stream;base64,AA==")});
            stand_ins.emplace_back(std::move(stand_in));
        }
        top.push_back({m.key, json::Value(std::move(stand_ins))});
    }
    p.text = json::to_string(json::Value(std::move(top)), false);
    return p;
}

// These four are the file callbacks read_gltf gives to the loader. Together they say that no file
// exists, leave paths as they are, and fail each read and write, so tinygltf reaches no file
// through them.
bool no_file(const std::string &, void *) {
    return false;
}
std::string same_path(const std::string &path, void *) {
    return path;
}
bool no_read(std::vector<unsigned char> *, std::string *err, const std::string &, void *) {
    if (err)
        *err = "no file is read here";
    return false;
}
bool no_write(std::string *, const std::string &, const std::vector<unsigned char> &, void *) {
    return false;
}

// tinygltf ends its messages with a newline and may join several; the result here has to fit into
// a single error line.
std::string one_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    for (char &c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

// ---- the walk ------------------------------------------------------------------

// 4 × 4, column-major as glTF stores it: m[col * 4 + row].
using Matrix = std::array<float, 16>;
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Column c of the result is `a` applied to column c of `b`, so the product applies `b` to a point
// first and `a` second. walk relies on that order when it passes the parent's matrix as `a` and
// the node's own as `b`.
Matrix multiply(const Matrix &a, const Matrix &b) {
    Matrix out;
    for (int c = 0; c < 4; ++c) {
        const float b0 = b[c * 4], b1 = b[c * 4 + 1], b2 = b[c * 4 + 2], b3 = b[c * 4 + 3];
        out[c * 4] = a[0] * b0 + a[4] * b1 + a[8] * b2 + a[12] * b3;
        out[c * 4 + 1] = a[1] * b0 + a[5] * b1 + a[9] * b2 + a[13] * b3;
        out[c * 4 + 2] = a[2] * b0 + a[6] * b1 + a[10] * b2 + a[14] * b3;
        out[c * 4 + 3] = a[3] * b0 + a[7] * b1 + a[11] * b2 + a[15] * b3;
    }
    return out;
}

// The node's matrix, or translation × rotation × scale.
Matrix local_matrix(const tinygltf::Node &n) {
    Matrix m = kIdentity;
    // A full matrix wins over translation, rotation and scale. For these three, a list of the
    // wrong length, which includes an absent one, leaves the default that changes nothing.
    if (n.matrix.size() == 16) {
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<float>(n.matrix[i]);
        return m;
    }
    float t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
    if (n.translation.size() == 3)
        for (int i = 0; i < 3; ++i)
            t[i] = static_cast<float>(n.translation[i]);
    if (n.scale.size() == 3)
        for (int i = 0; i < 3; ++i)
            s[i] = static_cast<float>(n.scale[i]);
    if (n.rotation.size() == 4)
        for (int i = 0; i < 4; ++i)
            q[i] = static_cast<float>(n.rotation[i]);
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // The rotation matrix of the quaternion (x, y, z, w), written column by column: the first
    // three entries are where the x axis goes. For a quarter turn about z, z and w are both about
    // 0.7071, so r[0] = 1 - 2 * 0.5 = 0 and r[1] = 2 * 0.5 = 1, which takes x to y.
    const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    // Scaling a whole column by s[c] is rotation times scale, so the scale acts along the node's
    // own axes before the turn. With the quarter turn above and s[0] = 2, m[1] becomes 2: a step
    // along x becomes two along y.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[c * 4 + row] = r[c * 3 + row] * s[c];
    m[12] = t[0], m[13] = t[1], m[14] = t[2];
    return m;
}

// Turns one scene into a flat triangle mesh. walk checks the node tree, then visits nodes with
// their accumulated matrices and gives each triangle primitive to primitive(), which fetches
// positions and indices through cached() and elements() and appends the result to `mesh`. Every
// byte comes by way of view_bytes and run, which hold the bounds checks. The model is kept by
// reference and the buffers as views, so both must outlive the Reader, and after a failure `mesh`
// may hold a part of the scene.
class Reader {
  public:
    Reader(const tinygltf::Model &model, std::vector<std::string_view> buffers,
           const detail::Limit &limit)
        : model_(model), buffers_(std::move(buffers)), limit_(limit) {}

    Status walk(const tinygltf::Scene &scene) {
        const std::size_t nodes = model_.nodes.size();
        // Must come before check_tree, which uses the roots as indices without checking them.
        for (int root : scene.nodes)
            if (root < 0 || static_cast<std::size_t>(root) >= nodes)
                return fail(fmt::format(
                    "glTF: the scene names node {}, which the file does not have", root));
        CV_TRY(check_tree(scene));
        // Worked out once for each node, since a node reached on several paths is visited once for
        // each of them.
        std::vector<Matrix> locals;
        locals.reserve(nodes);
        for (const tinygltf::Node &n : model_.nodes)
            locals.push_back(local_matrix(n));
        // Nodes wait with their parent's matrix on an explicit stack, so a deep tree cannot
        // exhaust the call stack. The last one pushed is taken first, so roots and children are
        // read in reverse of their listed order, and the mesh's points and triangles follow that.
        std::vector<std::pair<int, Matrix>> stack;
        for (int root : scene.nodes)
            stack.emplace_back(root, kIdentity);
        // check_tree refuses cycles but not shared children. If each of 31 nodes in a row names
        // the next one twice, the last is reached 2^30 times, and this count is what ends such a
        // walk.
        std::size_t visits = 0;
        while (!stack.empty()) {
            // A copy, not a reference: the pop and the later pushes would leave a reference
            // dangling.
            auto [i, parent] = stack.back();
            stack.pop_back();
            // A node reached on many paths is read on each: a small file
            // can name a great many such paths.
            if (++visits > limit_.n)
                return fail(fmt::format("glTF: the scene reaches more than {} nodes", limit_.n));
            const tinygltf::Node &node = model_.nodes[static_cast<std::size_t>(i)];
            const Matrix w = multiply(parent, locals[static_cast<std::size_t>(i)]);
            if (node.mesh >= 0) {
                if (static_cast<std::size_t>(node.mesh) >= model_.meshes.size())
                    return fail(fmt::format(
                        "glTF: node {} names mesh {}, which the file does not have", i, node.mesh));
                for (const tinygltf::Primitive &p :
                     model_.meshes[static_cast<std::size_t>(node.mesh)].primitives)
                    CV_TRY(primitive(p, w));
            }
            // Child numbers need no check here, as check_tree has been through every node the
            // scene reaches.
            for (int child : node.children)
                stack.emplace_back(child, w);
        }
        return {};
    }

    Mesh mesh;

  private:
    // Every child index names a node, and no node is its own descendant.
    Status check_tree(const tinygltf::Scene &scene) const {
        enum : std::uint8_t { New, Open, Done };
        // Open marks the nodes on the current path from the root, Done those whose whole subtree
        // has been seen. Meeting an Open child closes a cycle; meeting a Done one only means a
        // shared child, which is allowed and not entered again, so each node is expanded once.
        std::vector<std::uint8_t> state(model_.nodes.size(), New);
        std::vector<std::pair<int, std::size_t>> path; // node, next child
        for (int root : scene.nodes) {
            if (state[static_cast<std::size_t>(root)] != New)
                continue;
            path.emplace_back(root, 0);
            state[static_cast<std::size_t>(root)] = Open;
            while (!path.empty()) {
                // References into the back of `path`, so that next++ is kept for when this node
                // comes up again. The emplace_back at the end of the round may move the storage,
                // so neither may be used after it.
                auto &[i, next] = path.back();
                const auto &children = model_.nodes[static_cast<std::size_t>(i)].children;
                if (next == children.size()) {
                    state[static_cast<std::size_t>(i)] = Done;
                    path.pop_back();
                    continue;
                }
                const int child = children[next++];
                if (child < 0 || static_cast<std::size_t>(child) >= state.size())
                    return fail(fmt::format(
                        "glTF: node {} names child {}, which the file does not have", i, child));
                if (state[static_cast<std::size_t>(child)] == Open)
                    return fail(fmt::format("glTF: node {} is its own descendant", child));
                if (state[static_cast<std::size_t>(child)] == New) {
                    state[static_cast<std::size_t>(child)] = Open;
                    path.emplace_back(child, 0);
                }
            }
        }
        return {};
    }

    // The bytes of one accessor element after another: where they start and
    // how far apart, inside its buffer view, inside its buffer.
    struct Run {
        const char *data = nullptr; // none: an accessor without a view, all zero
        std::size_t stride = 0;
    };

    Result<std::string_view> view_bytes(int v) const {
        if (v < 0 || static_cast<std::size_t>(v) >= model_.bufferViews.size())
            return fail(fmt::format("glTF: buffer view {} is not in the file", v));
        const tinygltf::BufferView &view = model_.bufferViews[static_cast<std::size_t>(v)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= buffers_.size())
            return fail(
                fmt::format("glTF: buffer view {} names buffer {}, which the file does not have", v,
                            view.buffer));
        std::string_view b = buffers_[static_cast<std::size_t>(view.buffer)];
        // Written as a subtraction so that a huge offset or length cannot wrap round. In a buffer
        // of 100 bytes, offset 90 and length 20 compare 20 > 10 and fail.
        if (view.byteOffset > b.size() || view.byteLength > b.size() - view.byteOffset)
            return fail(
                fmt::format("glTF: buffer view {} runs past the end of buffer {}", v, view.buffer));
        return b.substr(view.byteOffset, view.byteLength);
    }

    Result<Run> run(std::size_t a, std::size_t count, std::size_t element, int v,
                    std::size_t offset, std::size_t stride) const {
        CV_ASSIGN_OR_RETURN(std::string_view bytes, view_bytes(v));
        // A stride of zero means the elements lie close together. This also keeps the division
        // below from dividing by zero, since `element` is never zero here.
        if (stride == 0)
            stride = element;
        // The last element needs only its own bytes, not a whole stride. With a view of 48 bytes,
        // offset 12, elements of 12 and stride 24, the division gives (48 - 12 - 12) / 24 = 1, so
        // a count of 2 fits and 3 does not. Dividing avoids the overflow that count * stride could
        // have.
        if (count > 0 && (offset > bytes.size() || element > bytes.size() - offset ||
                          (count - 1) > (bytes.size() - offset - element) / stride))
            return fail(fmt::format("glTF: accessor {} runs past the end of buffer view {}", a, v));
        return Run{bytes.data() + offset, stride};
    }

    static std::size_t component_size(int type) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return 1;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return 4;
        // Signed and unknown component types get 0, which elements() takes as a refusal.
        default:
            return 0;
        }
    }

    static std::uint32_t index_at(const char *p, int type) {
        std::string_view b(p, 4);
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return static_cast<unsigned char>(p[0]);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return detail::le_u16(b, 0);
        // Floats come this way too: their 32 bits are carried unchanged as a word, and primitive()
        // turns them back with bit_cast.
        default:
            return detail::le_u32(b, 0);
        }
    }

    Result<const tinygltf::Accessor *> accessor(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size())
            return fail(fmt::format("glTF: accessor {} is not in the file", index));
        return &model_.accessors[static_cast<std::size_t>(index)];
    }

    // The accessor's elements, read once however many nodes use them.
    Result<const std::vector<std::uint32_t> *> cached(int index, int type, int width) {
        // Sized once for all accessors and never again, so the pointers handed out stay valid
        // while later accessors are read. primitive() needs this, as it still holds the positions
        // when it asks for the indices.
        if (cache_.empty())
            cache_.resize(model_.accessors.size());
        CV_TRY(accessor(index));
        auto &slot = cache_[static_cast<std::size_t>(index)];
        // An accessor whose own type differs from `type` makes elements() fail before the slot is
        // touched, so a list already handed out is not replaced under its user.
        if (!slot || slot->first != type) {
            CV_ASSIGN_OR_RETURN(std::vector<std::uint32_t> v, elements(index, type, width));
            slot.emplace(type, std::move(v));
        }
        return &slot->second;
    }

    // The accessor's elements of `width` components each, as 32-bit words
    // (floats' bits, or indices), sparse substitutions applied.
    Result<std::vector<std::uint32_t>> elements(int index, int type, int width) const {
        const auto a = static_cast<std::size_t>(index);
        const tinygltf::Accessor &acc = model_.accessors[a];
        const std::size_t size = component_size(acc.componentType);
        const std::size_t element = size * static_cast<std::size_t>(width);
        // `type` is what the caller needs: VEC3 for positions, which must be floats, or SCALAR for
        // indices, which must be one of the unsigned types. Anything else fails before a byte is
        // read.
        if (size == 0 ||
            (type == TINYGLTF_TYPE_VEC3 && acc.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) ||
            (type == TINYGLTF_TYPE_SCALAR && acc.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) ||
            acc.type != type)
            return fail(fmt::format("glTF: accessor {} holds {}", a,
                                    type == TINYGLTF_TYPE_VEC3
                                        ? "positions that are not three 32-bit floats"
                                        : "indices that are not unsigned integers"));
        // Before any storage: no more elements than the mesh may hold.
        if (acc.count / static_cast<std::size_t>(width == 3 ? 1 : 3) > limit_.n)
            return type == TINYGLTF_TYPE_VEC3 ? limit_.points() : limit_.triangles();
        // The zeros matter: glTF defines an accessor without a buffer view as all zero, and sparse
        // values are then laid over them.
        std::vector<std::uint32_t> out(acc.count * static_cast<std::size_t>(width), 0);
        auto read_one = [&](const char *p, std::uint32_t *to) {
            for (int k = 0; k < width; ++k)
                to[k] = index_at(p + k * size, acc.componentType);
        };
        if (acc.bufferView >= 0) {
            // The argument for the stride is worked out before run() can check the view's number,
            // hence the separate size test; a number out of range passes 0 here and then fails in
            // view_bytes.
            CV_ASSIGN_OR_RETURN(
                Run r,
                run(a, acc.count, element, acc.bufferView, acc.byteOffset,
                    model_.bufferViews.size() > static_cast<std::size_t>(acc.bufferView)
                        ? model_.bufferViews[static_cast<std::size_t>(acc.bufferView)].byteStride
                        : 0));
            for (std::size_t i = 0; i < acc.count; ++i)
                read_one(r.data + i * r.stride, &out[i * static_cast<std::size_t>(width)]);
        }
        if (acc.sparse.isSparse) {
            const auto &sp = acc.sparse;
            const std::size_t isize = component_size(sp.indices.componentType);
            // These fields are signed in tinygltf, so negative values have to be refused before
            // the casts to size_t below would turn them into huge ones.
            if (sp.count < 0 || sp.indices.byteOffset < 0 || sp.values.byteOffset < 0 ||
                isize == 0 || sp.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
                return fail(fmt::format("glTF: accessor {} has a broken sparse part", a));
            const auto n = static_cast<std::size_t>(sp.count);
            CV_ASSIGN_OR_RETURN(Run ir, run(a, n, isize, sp.indices.bufferView,
                                            static_cast<std::size_t>(sp.indices.byteOffset), 0));
            CV_ASSIGN_OR_RETURN(Run vr, run(a, n, element, sp.values.bufferView,
                                            static_cast<std::size_t>(sp.values.byteOffset), 0));
            // Each sparse entry replaces one whole element. For positions, an index of 2
            // overwrites words 6 to 8 of `out`; when an index is given twice, the later value
            // stays.
            for (std::size_t k = 0; k < n; ++k) {
                std::uint32_t at = index_at(ir.data + k * ir.stride, sp.indices.componentType);
                if (at >= acc.count)
                    return fail(
                        fmt::format("glTF: accessor {} has a sparse index past its count", a));
                read_one(vr.data + k * vr.stride, &out[at * static_cast<std::size_t>(width)]);
            }
        }
        return out;
    }

    // Room for `more`, growing as push_back would, so that many small
    // primitives do not each copy the list.
    template <class T> static void grow(std::vector<T> &v, std::size_t more) {
        // With size 90, capacity 100 and 20 more to come, this reserves max(110, 200) = 200.
        // Reserving exactly 110 would make the next small primitive copy everything again.
        if (v.capacity() - v.size() < more)
            v.reserve(std::max(v.size() + more, 2 * v.capacity()));
    }

    Status primitive(const tinygltf::Primitive &p, const Matrix &w) {
        // Points and lines have no triangles, so they are passed over without an error, as is a
        // primitive without positions.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
            p.mode != TINYGLTF_MODE_TRIANGLE_FAN)
            return {};
        auto pos = p.attributes.find("POSITION");
        if (pos == p.attributes.end())
            return {};
        // The bound before any reading, so that what is held for later
        // nodes never outgrows the mesh.
        CV_ASSIGN_OR_RETURN(const tinygltf::Accessor *positions, accessor(pos->second));
        // The primitive's own indices start at 0, so `base` is added to each to find its points in
        // the joint list. It has to be taken before any point of this primitive is appended.
        const std::uint64_t base = mesh.points.size();
        if (base + positions->count > limit_.n)
            return limit_.points();
        CV_ASSIGN_OR_RETURN(const std::vector<std::uint32_t> *read,
                            cached(pos->second, TINYGLTF_TYPE_VEC3, 3));
        const std::vector<std::uint32_t> &xyz = *read;
        const std::size_t count = xyz.size() / 3;
        grow(mesh.points, count);
        for (std::size_t i = 0; i < count; ++i) {
            const float x = std::bit_cast<float>(xyz[3 * i]),
                        y = std::bit_cast<float>(xyz[3 * i + 1]),
                        z = std::bit_cast<float>(xyz[3 * i + 2]);
            // The points are stored already placed in the scene, so a mesh used by two nodes is
            // appended twice, with different matrices, from the same cached elements.
            mesh.points.push_back({w[0] * x + w[4] * y + w[8] * z + w[12],
                                   w[1] * x + w[5] * y + w[9] * z + w[13],
                                   w[2] * x + w[6] * y + w[10] * z + w[14]});
        }
        auto add = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) -> Status {
            // The sums are made in 64 bits, so a corner beyond what a triangle's 32-bit index can
            // hold is seen here and not cut down to some other point.
            if (a > UINT32_MAX || b > UINT32_MAX || c > UINT32_MAX)
                return fail(kMissingPoint);
            mesh.triangles.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                      static_cast<std::uint32_t>(c)});
            return {};
        };
        // The corners in order: the indices, or the positions themselves.
        const std::vector<std::uint32_t> *idx = nullptr;
        std::size_t n = count;
        if (p.indices >= 0) {
            CV_ASSIGN_OR_RETURN(const tinygltf::Accessor *indices, accessor(p.indices));
            n = indices->count;
        }
        // Seven corners make 2 separate triangles, with one corner left over and dropped, or 5 in
        // a strip or fan. The test for n >= 3 keeps n - 2 from wrapping. The count is checked
        // against the limit before the indices are read.
        const std::size_t made = p.mode == TINYGLTF_MODE_TRIANGLES ? n / 3 : n >= 3 ? n - 2 : 0;
        if (mesh.triangles.size() + made > limit_.n)
            return limit_.triangles();
        if (p.indices >= 0) {
            CV_ASSIGN_OR_RETURN(idx, cached(p.indices, TINYGLTF_TYPE_SCALAR, 1));
        }
        auto v = [&](std::size_t k) -> std::uint64_t { return base + (idx ? (*idx)[k] : k); };
        grow(mesh.triangles, made);
        // As glTF 2.0 defines the three: separate triangles; a strip whose
        // every other triangle is turned to keep the winding; a fan about
        // the first corner.
        for (std::size_t i = 0; i < made; ++i) {
            // For corners 0 to 4, a strip gives (0, 1, 2), (1, 3, 2), (2, 3, 4), the odd one
            // having its last two corners swapped. A fan gives (1, 2, 0), (2, 3, 0), (3, 4, 0).
            if (p.mode == TINYGLTF_MODE_TRIANGLES)
                CV_TRY(add(v(3 * i), v(3 * i + 1), v(3 * i + 2)));
            else if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP)
                CV_TRY(add(v(i), v(i + 1 + i % 2), v(i + 2 - i % 2)));
            else
                CV_TRY(add(v(i + 1), v(i + 2), v(0)));
        }
        return {};
    }

    const tinygltf::Model &model_;
    std::vector<std::string_view> buffers_;
    detail::Limit limit_;
    // By accessor: the type it was read as and its elements.
    std::vector<std::optional<std::pair<int, std::vector<std::uint32_t>>>> cache_;
};

} // namespace

Result<Mesh> read_gltf(std::string_view bytes, const std::optional<fs::path> &folder) {
    // Plain JSON is the default: the whole input is the document and there is no binary chunk.
    // Only input that starts with the GLB mark is split.
    Container c{bytes, std::nullopt};
    if (bytes.starts_with("glTF")) {
        CV_ASSIGN_OR_RETURN(c, split_glb(bytes));
    }
    CV_TRY(detail::check_gltf_counts(c.json));
    CV_ASSIGN_OR_RETURN(Prepared doc, prepare(c.json));

    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&no_file, &same_path, &no_read, &no_write, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    // tinygltf takes the length as an unsigned int, so a longer text is refused before the cast
    // could shorten it.
    if (doc.text.size() > std::numeric_limits<unsigned>::max() ||
        !loader.LoadASCIIFromString(&model, &err, &warn, doc.text.data(),
                                    static_cast<unsigned>(doc.text.size()), ""))
        return fail("glTF: " + one_line(err.empty() ? "the document does not read" : err));

    // Only buffers that a view reads are gathered.
    std::vector<bool> used(doc.buffers.size(), false);
    // Every view counts, also one that no accessor of the scene uses. A view with a buffer number
    // out of range is passed over here; view_bytes reports it if the view is ever read.
    for (const tinygltf::BufferView &v : model.bufferViews)
        if (v.buffer >= 0 && static_cast<std::size_t>(v.buffer) < used.size())
            used[static_cast<std::size_t>(v.buffer)] = true;

    // What they will hold, from the document alone, before any is read:
    // each file once, as far as the longest of its buffers reaches.
    struct FileRead {
        std::string uri;
        std::vector<std::string> parts;
        std::uint64_t need = 0;
        std::size_t buffer = 0; // the buffer that needs the most of it
    };
    std::vector<FileRead> files;
    // Keyed by the cleaned parts, not the uri, so "a.bin" and "./a.bin" share one entry and one
    // read.
    std::unordered_map<std::string, std::size_t> file_at; // by folders and name
    std::vector<std::size_t> file_of(doc.buffers.size(), 0);
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < doc.buffers.size(); ++i) {
        if (!used[i])
            continue;
        const BufferSource &src = doc.buffers[i];
        switch (src.kind) {
        case BufferSource::Chunk:
            if (!c.bin)
                return fail("glTF: no binary chunk");
            break;
        case BufferSource::Data:
            // The search starts after the five characters of "data:". Four characters of base64
            // hold at most three bytes, so this counts the size before padding is cut; a uri
            // without a comma counts nothing.
            if (std::size_t comma = src.uri.find(',', 5); comma != std::string::npos)
                held += (src.uri.size() - comma - 1) / 4 * 3;
            break;
        case BufferSource::File: {
            if (!folder)
                return fail("glTF: a buffer in another file");
            if (!src.byte_length)
                return fail(fmt::format("glTF: buffer {} has no byteLength", i));
            CV_ASSIGN_OR_RETURN(std::vector<std::string> parts, buffer_path(src.uri));
            std::string key;
            for (const std::string &part : parts)
                key += part + '/';
            auto [at, added] = file_at.try_emplace(key, files.size());
            if (added)
                files.push_back({src.uri, std::move(parts), 0, i});
            FileRead &f = files[at->second];
            // `need` starts at 0 and a byteLength is above 0, so the first buffer of a file sets
            // both fields; a later one changes them only if it reaches further. The name of the
            // longest buffer is kept for the message when the file is too short.
            if (*src.byte_length > f.need)
                f.need = *src.byte_length, f.buffer = i;
            file_of[i] = at->second;
            held = std::min(held + *src.byte_length, kBufferBudget + 1);
            break;
        }
        }
        if (held > kBufferBudget)
            return fail(fmt::format("glTF: the buffers hold more than {} MB in all",
                                    kBufferBudget >> 20));
    }

    // Reserved whole, so that no string moves while views of it are held.
    std::vector<std::string> owned;
    // Each used buffer adds at most one string, from its file or its data, so this count is
    // enough. A move would matter even for a std::string, as a short one keeps its characters
    // inside the object itself.
    owned.reserve(doc.buffers.size());
    // Grows only by what is read from other files: the binary chunk and the data URIs are already
    // part of `bytes`. The sum sets the limit the Reader works under.
    std::uint64_t input = bytes.size();
    std::vector<std::string_view> file_bytes;
    for (const FileRead &f : files) {
        CV_ASSIGN_OR_RETURN(std::string data,
                            read_buffer_file(*folder, f.uri, f.parts, f.need, f.buffer));
        input += data.size();
        owned.push_back(std::move(data));
        file_bytes.push_back(owned.back());
    }
    // The buffers' contents, in the document's order.
    std::vector<std::string_view> buffers(doc.buffers.size());
    for (std::size_t i = 0; i < doc.buffers.size(); ++i) {
        if (!used[i])
            continue;
        const BufferSource &src = doc.buffers[i];
        switch (src.kind) {
        case BufferSource::Chunk:
            // The first pass has already failed if a used buffer needed the chunk and there was
            // none. The buffer gets the whole chunk, including any padding after its byteLength.
            buffers[i] = *c.bin;
            break;
        case BufferSource::Data: {
            std::size_t comma = src.uri.find(',', 5);
            // The buffer stays empty, so a view that reaches into it fails in view_bytes.
            if (comma == std::string::npos)
                break;
            CV_ASSIGN_OR_RETURN(std::string data,
                                decode_base64(std::string_view(src.uri).substr(comma + 1), i));
            owned.push_back(std::move(data));
            buffers[i] = owned.back();
            break;
        }
        case BufferSource::File:
            // Buffers that share a file all start at its first byte. With byteLengths of 100 and
            // 40 the file is read once for 100 bytes, and the second buffer is the first 40 of
            // them.
            buffers[i] = file_bytes[file_of[i]].substr(0, static_cast<std::size_t>(*src.byte_length));
            break;
        }
    }

    if (model.scenes.empty())
        return fail("glTF: no scene");
    std::size_t scene = 0;
    // tinygltf leaves defaultScene at -1 when the document names none; the first scene is then
    // read.
    if (model.defaultScene >= 0) {
        if (static_cast<std::size_t>(model.defaultScene) >= model.scenes.size())
            return fail(
                fmt::format("glTF: the default scene {} is not in the file", model.defaultScene));
        scene = static_cast<std::size_t>(model.defaultScene);
    }
    // The buffers given here are views into `owned`, `bytes` and the model's binary chunk, all of
    // which live until this function returns.
    Reader r(model, std::move(buffers), detail::Limit(input, "glTF"));
    CV_TRY(r.walk(model.scenes[scene]));
    CV_TRY(check_indices(r.mesh));
    // The move has to be written out: `mesh` is a member of a local, not a local itself, so a
    // plain return would copy it.
    return std::move(r.mesh);
}

} // namespace cv::mesh::formats
