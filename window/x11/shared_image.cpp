#include "window/x11/shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include "window/x11/error_trap.h"
#include "window/x11/window_image.h"

namespace {

// Makes a request of the server whose X error means a refusal, not a fault of the program.
// True when sent and not refused.
template <typename Request> bool ask(Display* display, Request request) {
    ErrorTrap trap(display);
    const bool sent = request();
    return !error_caught(trap) && sent;
}

bool attach(Display* display, XShmSegmentInfo& segment) {
    return ask(display, [&] { return XShmAttach(display, &segment) != 0; });
}

// A server reached through a network socket may be another host's, where our segment's id
// names nothing, or another segment; only one behind a local socket is surely ours.
bool is_local(Display* display) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) ==
               0 &&
           address.ss_family == AF_UNIX;
}

} // namespace

SharedImage::~SharedImage() {
    if (attached) XShmDetach(display, &segment);
    if (image) {
        // Neither the segment nor its description is Xlib's to free.
        image->data = nullptr;
        image->obdata = nullptr;
        XDestroyImage(image);
    }
    if (segment.shmaddr) shmdt(segment.shmaddr);
}

SharedImagePtr create_shared_image(Display* display, Visual* visual, int depth, unsigned long width,
                                   unsigned long height, SegmentAccess access) {
    if (!is_local(display) || !XShmQueryExtension(display)) return nullptr;
    // The server reads the words as they lie, in its own byte order; only a server of ours
    // can attach the segment, but should it differ, the connection swaps them instead.
    if (ImageByteOrder(display) != native_byte_order) return nullptr;
    auto shared = std::make_unique<SharedImage>();
    shared->display = display;
    shared->segment.shmid = -1;
    shared->image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                    &shared->segment, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (!shared->image || shared->image->bits_per_pixel != 32) return nullptr;
    const auto bytes = static_cast<std::size_t>(shared->image->bytes_per_line) *
                       static_cast<std::size_t>(shared->image->height);
    shared->segment.shmid = shmget(IPC_PRIVATE, bytes ? bytes : 1, IPC_CREAT | 0600);
    if (shared->segment.shmid < 0) return nullptr;
    void* address = shmat(shared->segment.shmid, nullptr, 0);
    // Marked for removal at once, before the server is asked: Linux still lets the server
    // attach it by its id, and the system frees it when the last side lets go, even when we
    // are killed while the server answers.
    shmctl(shared->segment.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    shared->segment.shmaddr = shared->image->data = static_cast<char*>(address);
    // A pixmap may be drawn into, so the server takes a segment for one only if it may write.
    shared->segment.readOnly = access == SegmentAccess::server_reads ? True : False;
    shared->attached = attach(display, shared->segment);
    if (!shared->attached) return nullptr;
    shared->completion_type = XShmGetEventBase(display) + ShmCompletion;
    return shared;
}

bool is_completion_of(const SharedImage& shared, const XEvent& event) {
    if (event.type != shared.completion_type) return false;
    const auto& completion = reinterpret_cast<const XShmCompletionEvent&>(event);
    return completion.shmseg == shared.segment.shmseg;
}

Pixmap create_shared_pixmap(SharedImage& shared, Drawable drawable) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(shared.display, &major, &minor, &pixmaps) || !pixmaps ||
        XShmPixmapFormat(shared.display) != ZPixmap)
        return 0;
    Pixmap pixmap = 0;
    const bool made = ask(shared.display, [&] {
        pixmap = XShmCreatePixmap(shared.display, drawable, shared.segment.shmaddr, &shared.segment,
                                  static_cast<unsigned>(shared.image->width),
                                  static_cast<unsigned>(shared.image->height),
                                  static_cast<unsigned>(shared.image->depth));
        return pixmap != 0;
    });
    return made ? pixmap : 0; // a refused pixmap's id names nothing to free
}
