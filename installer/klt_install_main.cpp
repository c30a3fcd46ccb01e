// klt-install: the installer (INSTALL.EXE on the first distribution disk, SETUP.EXE once
// installed).
#include "hosts/launcher/run_program.h"
#include "installer/installer.h"

// Fills in a program description and hands it, with the untouched command line, to RunProgram,
// which calls back with the machine the installer runs on. The value RunProgram returns becomes
// the exit code.
int main(int argc, char** argv) {
  hosts::ProgramInfo info;
  info.name = "klt-install";
  info.summary = "The KLT installer: sound device, video adapter, installation from the disks.";
  info.details =
      "Started with drive A: or B: current (--drive A), it installs the magazine from\n"
      "the distribution disks onto the hard disk; started anywhere else, it rewrites\n"
      "KLT.CFG and KLT.BAT in the current directory. The menus answer the arrow keys\n"
      "and Enter (Esc leaves a sub-menu) or the mouse. Ctrl+F4 changes the disk in a\n"
      "floppy drive.\n"
      "\n"
      "Example, from the disks the build makes\n"
      "(cmake --build build/default --target dist):\n"
      "  klt-install --mount A=build/default/dist/disk1,build/default/dist/disk2 \\\n"
      "              --mount C=$HOME/dos --drive A\n"
      "\n"
      "Exit code 0; run-time errors as their numbers (2-5 DOS errors, 100 read,\n"
      "101 write, 203 heap exhausted).";
  info.default_host = hosts::HostKind::Terminal;
  // The lambda captures nothing, so the installer gets only the machine: whatever the command line
  // asks for has to reach it through that reference.
  return hosts::RunProgram(argc, argv, info,
                           [](platform::Machine& machine) { installer::RunInstaller(machine); });
}
