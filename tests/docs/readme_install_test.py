#!/usr/bin/env python3
"""The README's install commands name what the build makes: the Debian
package and the Windows installer of the project's version, and the
Windows installer's silent command is the one the installer test runs
under Wine.

Usage: readme_install_test.py REPO
"""
import re
import sys
from pathlib import Path


def project_version(repo):
    found = re.search(r"project\(\w+ VERSION (\d+\.\d+\.\d+)", (repo / "CMakeLists.txt").read_text())
    return found.group(1)


def main(argv):
    repo = Path(argv[1])
    readme = (repo / "README.md").read_text()
    version = project_version(repo)
    expected = {
        "the Debian package's install": f"sudo apt install ./build/quendra_{version}_amd64.deb",
        "the installer's silent install": f"msiexec /i quendra-{version}-win64.msi /qn",
    }
    problems = [f"the README lacks {what}: `{command}`" for what, command in expected.items()
                if f"`{command}`" not in readme]
    for named in re.findall(r"quendra[_-](\d+\.\d+\.\d+)[_-]", readme):
        if named != version:
            problems.append(f"the README names version {named}; the project is {version}")
    installer_test = (repo / "tests/windows_build/installer.sh").read_text()
    if 'wine msiexec "$1" "$(windows_path "$2")" /qn' not in installer_test or "msiexec_quiet /i" not in installer_test:
        problems.append("tests/windows_build/installer.sh no longer installs with msiexec /i ... /qn")
    for problem in problems:
        print(problem)
    print(f"{len(expected)} install commands checked against version {version}, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
