"""A compositor that a test scripts, for what no real compositor can be
made to do: a list refused, a handle that goes on after its list ended,
states in any order, and a compositor that hangs or floods. It offers both
toplevel lists (or the globals the test names) and sends, once one is
bound, what the test's script says."""

import socket
import struct
import threading

from harness import TIMEOUT

# The ids of objects that a compositor makes start here.
SERVER_ID = 0xFF000000

# The globals offered unless a test names others: (name, interface, version).
TOPLEVEL_LISTS = [(1, "zwlr_foreign_toplevel_manager_v1", 3),
                  (2, "ext_foreign_toplevel_list_v1", 1)]

# What on_bind returns for the compositor to answer nothing from then on.
SILENT = "silent"


def wire_string(text):
    data = (text if isinstance(text, bytes) else text.encode()) + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def wire_array(values):
    return struct.pack("=I", 4 * len(values)) + struct.pack(f"={len(values)}I", *values)


def message(target, opcode, payload=b""):
    """One event as the wire carries it."""
    return struct.pack("=II", target, (8 + len(payload)) << 16 | opcode) + payload


def scripted_compositor(listener, bound, on_bind, globals=TOPLEVEL_LISTS, on_request=None,
                        answer=True):
    """Serves one client as a compositor that offers globals, and answers a
    bind with on_bind(send, name, object). Speaks just enough of the wire
    protocol: the registry, sync and bind; any other request goes to
    on_request(send, target, opcode, message). on_bind may return SILENT,
    for nothing to be answered from then on, or a function, which a
    thread of its own runs with send once the next sync is answered (it
    ends when the client goes). answer=False answers nothing at all."""
    client, _ = listener.accept()
    client.settimeout(TIMEOUT)
    lock = threading.Lock()

    def send(target, opcode, payload=b"", raw=None):
        # A client may go as soon as it has what it waits for.
        with lock:
            client.sendall(raw if raw is not None else message(target, opcode, payload),
                           socket.MSG_NOSIGNAL)

    buffered = b""
    registry = None
    silent = not answer
    later = None
    threads = []
    try:
        while True:
            while len(buffered) < 8 or len(buffered) < struct.unpack_from("=II", buffered)[1] >> 16:
                try:
                    data = client.recv(4096)
                except socket.timeout:
                    if silent:
                        continue
                    raise
                if not data:
                    return
                buffered += data
            target, word = struct.unpack_from("=II", buffered)
            size, opcode = word >> 16, word & 0xFFFF
            request, buffered = buffered[8:size], buffered[size:]
            if silent:
                continue
            if (target, opcode) == (1, 0):      # wl_display.sync
                callback, = struct.unpack("=I", request)
                send(callback, 0, struct.pack("=I", 0))
                send(1, 1, struct.pack("=I", callback))
                if later is not None:
                    threads.append(threading.Thread(target=flood_until_gone, args=(later, send)))
                    threads[-1].start()
                    later = None
            elif (target, opcode) == (1, 1):    # wl_display.get_registry
                registry, = struct.unpack("=I", request)
                for name, interface, version in globals:
                    send(registry, 0, struct.pack("=I", name) + wire_string(interface) +
                         struct.pack("=I", version))
            elif opcode == 0 and target == registry:  # wl_registry.bind
                name = struct.unpack_from("=I", request)[0]
                bound.append(name)
                said = on_bind(send, name, struct.unpack_from("=I", request, len(request) - 4)[0])
                if said == SILENT:
                    silent = True
                elif callable(said):
                    later = said
            elif on_request is not None:
                on_request(send, target, opcode, request)
    except (BrokenPipeError, ConnectionResetError):
        pass
    finally:
        client.close()
        for thread in threads:
            thread.join(TIMEOUT)


def flood_until_gone(flood, send):
    try:
        flood(send)
    except OSError:
        pass  # the client went, or stopped reading for good
