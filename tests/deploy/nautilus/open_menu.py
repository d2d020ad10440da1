# Loads the Nautilus extension EXTENSION, opens its menu for the files given (each PATH:MIME-TYPE) and prints it, one
# line an entry: the menu's label, then each preset's name and label. With --choose PRESET it also chooses that
# preset, and waits for what it starts.
# Usage: open_menu.py EXTENSION [--choose PRESET] PATH:TYPE...
import importlib.util
import subprocess
import sys


class File:
    def __init__(self, path, mime_type):
        self.path, self.mime_type = path, mime_type

    def get_location(self):
        return self

    def get_path(self):
        return self.path

    def get_mime_type(self):
        return self.mime_type


arguments = sys.argv[1:]
found = importlib.util.spec_from_file_location("extension", arguments.pop(0))
extension = importlib.util.module_from_spec(found)
found.loader.exec_module(extension)
chosen = None
if arguments[0] == "--choose":
    chosen = arguments[1]
    arguments = arguments[2:]
files = [File(*argument.rsplit(":", 1)) for argument in arguments]

started = []
real_popen = subprocess.Popen
subprocess.Popen = lambda *a, **k: started.append(real_popen(*a, **k))
for menu in extension.AddBorderMenu().get_file_items(files):
    print(menu.label)
    for item in menu.submenu.items:
        print(item.name.rsplit("::", 1)[1], item.label, sep=": ")
        if item.name.endswith("::" + str(chosen)):
            item.activate()
sys.exit(max([process.wait() for process in started], default=0))
