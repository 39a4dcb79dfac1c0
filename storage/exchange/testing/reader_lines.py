"""What the document readers share: one line per point, and the files to
read from the command line."""
import sys


def print_line(fields):
    """Prints the fields joined by "|", tab and line feed shown as \\t and
    \\n so that each point stays on one line."""
    print("|".join(field.replace("\t", "\\t").replace("\n", "\\n") for field in fields))


def read_files(read_one):
    """Calls read_one(path) for the file named on the command line; given
    several, prints "# <path>" before each."""
    paths = sys.argv[1:]
    for path in paths:
        if len(paths) > 1:
            print("# " + path)
        read_one(path)
