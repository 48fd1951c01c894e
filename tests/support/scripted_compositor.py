"""A compositor that a test scripts, for what no real compositor can be
made to do: a list refused, a handle that goes on after its list ended,
states in any order. It offers both toplevel lists and sends, once one is
bound, what the test's script says."""

import socket
import struct

from harness import TIMEOUT

# The ids of objects that a compositor makes start here.
SERVER_ID = 0xFF000000


def wire_string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def wire_array(values):
    return struct.pack("=I", 4 * len(values)) + struct.pack(f"={len(values)}I", *values)


def scripted_compositor(listener, bound, on_bind):
    """Serves one client as a compositor that offers both toplevel lists,
    the standard one (name 2) and wlroots' (name 1), and answers a bind
    with on_bind(send, name, object). Speaks just enough of the wire
    protocol: the registry, sync and bind."""
    client, _ = listener.accept()
    client.settimeout(TIMEOUT)

    def send(target, opcode, payload=b""):
        # A client may go as soon as it has what it waits for.
        client.sendall(struct.pack("=II", target, (8 + len(payload)) << 16 | opcode) + payload,
                       socket.MSG_NOSIGNAL)

    buffered = b""
    registry = None
    try:
        while True:
            while len(buffered) < 8 or len(buffered) < struct.unpack_from("=II", buffered)[1] >> 16:
                data = client.recv(4096)
                if not data:
                    return
                buffered += data
            target, word = struct.unpack_from("=II", buffered)
            size, opcode = word >> 16, word & 0xFFFF
            message, buffered = buffered[8:size], buffered[size:]
            if (target, opcode) == (1, 0):      # wl_display.sync
                callback, = struct.unpack("=I", message)
                send(callback, 0, struct.pack("=I", 0))
                send(1, 1, struct.pack("=I", callback))
            elif (target, opcode) == (1, 1):    # wl_display.get_registry
                registry, = struct.unpack("=I", message)
                send(registry, 0, struct.pack("=I", 1) +
                     wire_string("zwlr_foreign_toplevel_manager_v1") + struct.pack("=I", 3))
                send(registry, 0, struct.pack("=I", 2) +
                     wire_string("ext_foreign_toplevel_list_v1") + struct.pack("=I", 1))
            elif opcode == 0 and target == registry:  # wl_registry.bind
                name = struct.unpack_from("=I", message)[0]
                bound.append(name)
                on_bind(send, name, struct.unpack_from("=I", message, len(message) - 4)[0])
    except (BrokenPipeError, ConnectionResetError):
        pass
    finally:
        client.close()
