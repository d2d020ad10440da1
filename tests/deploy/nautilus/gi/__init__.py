# A stand-in for PyGObject with just what the Nautilus extension uses, so that it runs without Nautilus.
