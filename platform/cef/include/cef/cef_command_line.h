#pragma once
// Command lines in Chromium's form: switches begin with "--" (or "-"),
// "--name=value" carries a value, and a lone "--" ends the switches.

#include <map>
#include <vector>

#include "cef/cef_base.h"

class CEF_EXPORT CefCommandLine : public CefBaseRefCounted {
 public:
  using ArgumentList = std::vector<CefString>;
  using SwitchMap = std::map<CefString, CefString>;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The process's own command line, read from the system on first use.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  void InitFromArgv(int argc, const char* const* argv);
  // Splits on blanks; double quotes group words.
  void InitFromString(const CefString& command_line);
  void Reset();
  CefRefPtr<CefCommandLine> Copy() const;

  // The program followed by the switches (in the order added) and then the
  // arguments, as argv would hold them.
  void GetArgv(std::vector<CefString>& argv) const;
  CefString GetCommandLineString() const;
  CefString GetProgram() const { return program_; }
  void SetProgram(const CefString& program) { program_ = program; }

  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const;
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const { switches = switches_; }
  // The name may carry its "--" prefix, which is not part of the key.
  void AppendSwitch(const CefString& name);
  void AppendSwitchWithValue(const CefString& name, const CefString& value);

  bool HasArguments() const { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) const { arguments = arguments_; }
  void AppendArgument(const CefString& argument) { arguments_.push_back(argument); }

 private:
  void AddSwitchText(const CefString& text);

  CefString program_;
  SwitchMap switches_;
  std::vector<CefString> switch_texts_;
  ArgumentList arguments_;
  IMPLEMENT_REFCOUNTING(CefCommandLine);
};
