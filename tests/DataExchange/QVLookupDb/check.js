// The look-up plug-in from the shell: found by its id among the core's plug-ins, it prints its
// version and id, then the password a script has just set (which it never hands out: an empty
// line).
//   cscript //nologo check.js
// Exit code 1 when the plug-in is not among the core's plug-ins.
var LOOKUP = "{12D1BDAF-0EAC-4807-8460-0AAECAFE9815}";
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var plugins = app.Plugins, lookup = null;
for (var i = 0; i < plugins.EnumAll() && !lookup; i++) {
  var node = plugins.EnumAll(i);
  if (node && node.GUID == LOOKUP) lookup = node.Object;
}
if (!lookup) {
  WScript.StdErr.WriteLine("check: the look-up plug-in is not among the plug-ins");
  WScript.Quit(1);
}
WScript.Echo(lookup.Version);
WScript.Echo(lookup.UUID);
lookup.Password = "s3cret";
WScript.Echo(lookup.Password);
