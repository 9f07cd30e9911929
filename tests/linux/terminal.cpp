/*
 * Runs a pseudo-terminal whose controlling side feeds a libvterm screen model, so that tests read
 * rows, colours, the cursor and bells as a terminal window would show them. The constructor opens
 * the pair, gives the device a shell's settings and makes the controller non-blocking. Pump drains
 * what programs wrote on the device into the model, and libvterm callbacks count bells, keep the
 * title, keep rows scrolled off into history and write the model's answers to queries back as
 * input. Row, FindRow and Screen read only the model, so output shows there only after a Pump,
 * which WaitForText and Show repeat through WaitUntil.
 */
#include "terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace marklaunch::native_tests {

namespace {

// Loops because write may take only part of the bytes; any failing write throws, including one
// that would block on the non-blocking controller.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            throw std::runtime_error("cannot write to the terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Encodes one code point by its range: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four; U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A shell's usual settings, with a few values no program would pick on its own, so that settings
// put back from memory rather than from what was found show up.
void UsualSettings(termios& settings) {
    // Whole flag words are assigned, not or-ed in, so every input, output and local flag the
    // device started with is dropped; c_cflag and the other control characters keep their earlier
    // values.
    settings.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | IUTF8;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    settings.c_cc[VERASE] = 0x7F;
    settings.c_cc[VMIN] = 3;
    settings.c_cc[VTIME] = 2;
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
}

}  // namespace

// Both ends are close-on-exec, so started programs reach the device only through the descriptors
// they are handed; the controller is non-blocking so that Pump's read loop ends once nothing is
// queued instead of waiting.
Terminal::Terminal(int rows, int columns) : rows_(rows), columns_(columns) {
    int controller = -1;
    int device = -1;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The window size is set when the pair is made, so a program asking the device for its size
    // gets rows by columns.
    if (::openpty(&controller, &device, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    controller_.Reset(controller);
    device_.Reset(device);
    ::fcntl(controller, F_SETFD, FD_CLOEXEC);
    ::fcntl(device, F_SETFD, FD_CLOEXEC);
    ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
    // The settings are read first, so UsualSettings changes only the fields it sets.
    termios settings{};
    ::tcgetattr(device, &settings);
    UsualSettings(settings);
    ::tcsetattr(device, TCSANOW, &settings);

    // The model has the device's size, so a program laying out text by the size it asked for fills
    // the same cells here.
    model_ = ::vterm_new(rows, columns);
    ::vterm_set_utf8(model_, 1);
    ::vterm_output_set_callback(model_, &Terminal::OnAnswer, this);
    screen_ = ::vterm_obtain_screen(model_);
    // Built once and shared by every Terminal; each instance reaches the handlers through the
    // user-data pointer, and the callbacks left null are not handled.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks all{};
        all.bell = &Terminal::OnBell;
        all.sb_pushline = &Terminal::OnScrolledOff;
        all.settermprop = &Terminal::OnProperty;
        return all;
    }();
    ::vterm_screen_set_callbacks(screen_, &callbacks, this);
    // A light theme: the launcher's light grey on black can then not be the terminal's own
    // colours by chance.
    VTermColor ink{};
    VTermColor paper{};
    ::vterm_color_rgb(&ink, 20, 20, 20);
    ::vterm_color_rgb(&paper, 250, 250, 240);
    ::vterm_state_set_default_colors(::vterm_obtain_state(model_), &ink, &paper);
    ::vterm_screen_reset(screen_, 1);
}

// Only the model needs freeing by hand; the two descriptors close with their Fd members.
Terminal::~Terminal() {
    ::vterm_free(model_);
}

// Each bell the programs ring adds one to the count.
int Terminal::OnBell(void* self) {
    ++static_cast<Terminal*>(self)->bells_;
    return 1;
}

// The title and the icon name both land in title_, whichever came last; a null string clears it.
int Terminal::OnProperty(VTermProp property, VTermValue* value, void* self) {
    if (property == VTERM_PROP_TITLE || property == VTERM_PROP_ICONNAME) {
        static_cast<Terminal*>(self)->title_ = value->string ? value->string : "";
    }
    return 1;
}

// The terminal answers queries (the cursor position, its kind) as a real one does.
void Terminal::OnAnswer(const char* bytes, std::size_t length, void* self) {
    // Bytes written to the controller arrive on the device as input, as if typed.
    WriteAll(static_cast<Terminal*>(self)->controller_.get(), std::string_view(bytes, length));
}

// Reads 4096-byte chunks until read returns zero or fails, which on the non-blocking controller
// means nothing is waiting; damage is flushed after the loop so that cells read next show all of
// it.
void Terminal::Pump() {
    char chunk[4096];
    for (ssize_t got; (got = ::read(controller_.get(), chunk, sizeof chunk)) > 0;) {
        ::vterm_input_write(model_, chunk, static_cast<std::size_t>(got));
        pumped_ += static_cast<std::size_t>(got);
    }
    ::vterm_screen_flush_damage(screen_);
}

// Pumps before each check, so text already written is found on the first pass; false once
// WaitUntil's patience runs out.
bool Terminal::WaitForText(std::string_view text) {
    return WaitUntil([&] { return FindRow(text) >= 0; }, [&] { Pump(); });
}

VTermScreenCell Terminal::Cell(int row, int column) const {
    VTermScreenCell cell{};
    ::vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
}

// Gathers the row cell by cell, then shares RowText with the history callback.
std::string Terminal::Row(int row) const {
    std::vector<VTermScreenCell> cells;
    for (int column = 0; column < columns_; ++column) {
        cells.push_back(Cell(row, column));
    }
    return RowText(cells.data(), columns_);
}

// An empty cell becomes a space; a wide character's trailing cells are skipped, so a two-column
// character adds one glyph. For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to
// 0, so the result is empty.
std::string Terminal::RowText(const VTermScreenCell* cells, int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column) {
        const VTermScreenCell& cell = cells[column];
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            AppendUtf8(text, cell.chars[i]);
        }
        column += cell.width > 1 ? cell.width - 1 : 0;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// libvterm hands over a row leaving the top, which is turned into text the same way Row does and
// kept oldest first.
int Terminal::OnScrolledOff(int columns, const VTermScreenCell* cells, void* self) {
    static_cast<Terminal*>(self)->history_.push_back(RowText(cells, columns));
    return 1;
}

// Returns the topmost matching row, searching rows with trailing blanks already cut.
int Terminal::FindRow(std::string_view text) const {
    for (int row = 0; row < rows_; ++row) {
        if (Row(row).find(text) != std::string::npos) {
            return row;
        }
    }
    return -1;
}

// The '|' at the start of each row keeps leading blanks visible in a failure message.
std::string Terminal::Screen() const {
    std::string all;
    for (int row = 0; row < rows_; ++row) {
        all += '|';
        all += Row(row);
        all += '\n';
    }
    const VTermPos cursor = Cursor();
    return all + "cursor at row " + std::to_string(cursor.row) + ", column " +
           std::to_string(cursor.col);
}

VTermPos Terminal::Cursor() const {
    VTermPos position{};
    ::vterm_state_get_cursorpos(::vterm_obtain_state(model_), &position);
    return position;
}

VTermColor Terminal::Rgb(VTermColor colour) const {
    ::vterm_screen_convert_color_to_rgb(screen_, &colour);
    return colour;
}

// Compares as RGB rather than by palette entry, so palette colour 7 and an explicit colour of the
// same RGB both count; reverse, bold, underline and blink must all be off.
bool Terminal::LightGreyOnBlack(int row, int column) const {
    const VTermScreenCell cell = Cell(row, column);
    VTermColor grey{};
    VTermColor black{};
    VTermState* state = ::vterm_obtain_state(model_);
    ::vterm_state_get_palette_color(state, 7, &grey);
    ::vterm_state_get_palette_color(state, 0, &black);
    auto same = [&](VTermColor a, VTermColor b) {
        a = Rgb(a);
        b = Rgb(b);
        return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
    };
    return same(cell.fg, grey) && same(cell.bg, black) && !cell.attrs.reverse && !cell.attrs.bold &&
           !cell.attrs.underline && !cell.attrs.blink;
}

// Checks the default marks rather than RGB values, so an explicit colour equal to the default does
// not count; blink is not checked here.
bool Terminal::DefaultColours(int row, int column) const {
    const VTermScreenCell cell = Cell(row, column);
    return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
           !cell.attrs.reverse && !cell.attrs.bold && !cell.attrs.underline;
}

void Terminal::Type(std::string_view keys) {
    WriteAll(controller_.get(), keys);
}

// For "ok\n" the expected count grows by 3 bytes of text plus 1 for the CR that ONLCR adds.
void Terminal::Show(std::string_view text) {
    // Each line end comes out as CR LF (ONLCR); the text counts as shown once all of it has been
    // read here, however late a busy machine hands it over.
    const std::size_t expected =
        pumped_ + text.size() +
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // Written on the device side, where the programs write, so it passes the output settings as
    // theirs does.
    WriteAll(device_.get(), text);
    WaitUntil([&] { return pumped_ >= expected; }, [&] { Pump(); });
}

termios Terminal::Settings() const {
    termios settings{};
    ::tcgetattr(controller_.get(), &settings);
    return settings;
}

std::string Terminal::DeviceName() const {
    const char* name = ::ttyname(device_.get());
    return name ? name : "";
}

// Non-canonical with VMIN 0 and VTIME 0, read returns at once with whatever is queued, a partial
// line too, and zero when nothing is.
std::string Terminal::TakeUnreadInput() {
    termios found{};
    ::tcgetattr(device_.get(), &found);
    termios settings = found;
    settings.c_lflag &= ~(ICANON | ECHO);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(device_.get(), TCSANOW, &settings);
    std::string unread;
    char chunk[256];
    for (ssize_t got; (got = ::read(device_.get(), chunk, sizeof chunk)) > 0;) {
        unread.append(chunk, static_cast<std::size_t>(got));
    }
    ::tcsetattr(device_.get(), TCSANOW, &found);
    return unread;
}

// Closing the controller then hangs up the device for the programs still holding it.
void Terminal::Hangup() {
    // The test's own end of the device too: while it is open, the terminal stays alive.
    device_.Reset();
    controller_.Reset();
}

// Flags in hexadecimal, the speeds, then every control character as two hex digits, so two
// settings differ in text wherever they differ in these fields.
std::string Describe(const termios& settings) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "iflag %#x oflag %#x cflag %#x lflag %#x line %u speed %u/%u cc",
                  settings.c_iflag, settings.c_oflag, settings.c_cflag, settings.c_lflag,
                  settings.c_line, ::cfgetispeed(&settings), ::cfgetospeed(&settings));
    std::string all = text;
    for (const cc_t c : settings.c_cc) {
        std::snprintf(text, sizeof text, " %02x", c);
        all += text;
    }
    return all;
}

}  // namespace marklaunch::native_tests
