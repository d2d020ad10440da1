# GObject and Nautilus as the extension sees them: menu items that keep their label, submenu and handlers.


class _GObject:
    class GObject:
        pass


class _Nautilus:
    class MenuProvider:
        pass

    class Menu:
        def __init__(self):
            self.items = []

        def append_item(self, item):
            self.items.append(item)

    class MenuItem:
        def __init__(self, name, label):
            self.name = name
            self.label = label
            self.submenu = None
            self.handlers = []

        def set_submenu(self, menu):
            self.submenu = menu

        def connect(self, signal, handler, *data):
            self.handlers.append((signal, handler, data))

        def activate(self):
            for signal, handler, data in self.handlers:
                if signal == "activate":
                    handler(self, *data)


GObject = _GObject
Nautilus = _Nautilus
