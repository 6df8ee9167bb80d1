/* Asks the top-level window whose title begins with the given text to close, the way a window
   manager's close box does (WM_DELETE_WINDOW). Exit 0 when such a window was found and asked. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static Window find(Display* d, Window w, const char* prefix) {
  XTextProperty name;
  if (XGetWMName(d, w, &name) && name.value != NULL) {
    int match = strncmp((const char*)name.value, prefix, strlen(prefix)) == 0;
    XFree(name.value);
    if (match) return w;
  }
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) found = find(d, children[i], prefix);
    if (children) XFree(children);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close_window <title prefix>\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "close_window: no display\n");
    return 2;
  }
  Window w = find(d, DefaultRootWindow(d), argv[1]);
  if (!w) {
    fprintf(stderr, "close_window: no window titled %s...\n", argv[1]);
    XCloseDisplay(d);
    return 1;
  }
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}
