// A panel along the bottom of the X screen that reserves its height (a dock window with a strut),
// as a desktop's task bar does: the window manager takes it off the work area it publishes. Writes
// "ready" into the ready file (a pipe its starter reads) once the work area leaves the panel out,
// then stays until it is ended or the display goes away.
//
//   qor_x_panel <height> <ready file>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          Connection,
          xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr),
      &std::free);
  return reply != nullptr ? reply->atom : XCB_ATOM_NONE;
}

// Whether the root window's _NET_WORKAREA ends Height pixels above the screen's bottom.
bool WorkAreaLeavesOut(xcb_connection_t* Connection, const xcb_screen_t& Screen,
                       xcb_atom_t WorkArea, int Height) {
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(
          Connection,
          xcb_get_property(Connection, 0, Screen.root, WorkArea, XCB_ATOM_CARDINAL, 0, 4), nullptr),
      &std::free);
  if (reply == nullptr || xcb_get_property_value_length(reply.get()) < 16) return false;
  const auto* area = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return static_cast<int>(area[1] + area[3]) == Screen.height_in_pixels - Height;
}

}  // namespace

int main(int Argc, char** Argv) {
  const int height = Argc > 2 ? std::atoi(Argv[1]) : 0;
  if (height <= 0) {
    std::fprintf(stderr, "usage: qor_x_panel <height> <ready file>\n");
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "qor_x_panel: no X display\n");
    return 1;
  }
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_atom_t workArea = Atom(connection, "_NET_WORKAREA");

  const xcb_window_t panel = xcb_generate_id(connection);
  const uint32_t values[] = {screen.black_pixel};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, panel, screen.root, 0,
                    static_cast<int16_t>(screen.height_in_pixels - height), screen.width_in_pixels,
                    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen.root_visual, XCB_CW_BACK_PIXEL, values);
  const xcb_atom_t dock = Atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel,
                      Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
  // Left, right, top, bottom; then the begin and end of each side's edge.
  const uint32_t strut[12] = {0, 0, 0, static_cast<uint32_t>(height),
                              0, 0, 0, 0,
                              0, 0, 0, static_cast<uint32_t>(screen.width_in_pixels - 1)};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel,
                      Atom(connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, panel, Atom(connection, "_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, strut);
  // The window manager's changes of the work area wake this program.
  const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_change_window_attributes(connection, screen.root, XCB_CW_EVENT_MASK, events);
  xcb_map_window(connection, panel);
  xcb_flush(connection);

  bool ready = false;
  for (;;) {
    if (!ready && WorkAreaLeavesOut(connection, screen, workArea, height)) {
      ready = true;
      if (FILE* file = std::fopen(Argv[2], "w")) {
        std::fputs("ready\n", file);
        std::fclose(file);
      }
    }
    xcb_generic_event_t* event = xcb_wait_for_event(connection);
    if (event == nullptr) break;
    std::free(event);
  }
  xcb_disconnect(connection);
  return 0;
}
