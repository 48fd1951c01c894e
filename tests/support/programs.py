"""The programs people run, for the tests of the order: a GTK 4 and a Qt
window made by Python scripts, as a user's would be."""

# A GTK 4 and a Qt program (Qt 5, or Qt 6 where the release has only that),
# as a user's scripts would make them, each titled by its first argument.
PROGRAMS = {
    "wintitles-gtk4.py": """import sys
import gi
gi.require_version("Gtk", "4.0")
from gi.repository import Gtk
app = Gtk.Application()
app.connect("activate",
            lambda app: Gtk.ApplicationWindow(application=app, title=sys.argv[1]).present())
app.run(sys.argv[:1])
""",
    "wintitles-qt.py": """import sys
try:
    from PyQt5.QtWidgets import QApplication, QWidget
except ImportError:
    from PyQt6.QtWidgets import QApplication, QWidget
app = QApplication(sys.argv[:1])
window = QWidget()
window.setWindowTitle(sys.argv[1])
window.show()
app.exec()
""",
}
# The titles of the windows that GTK 3 (zenity), GTK 4 and Qt make for a
# program and never show: leader and selection-owner windows.
NEVER_SHOWN = {b"zenity", b"wintitles-gtk4.py", b"wintitles-qt.py",
               b"Qt Selection Owner for wintitles-qt.py"}
