// The bench page's output: what the bare step loop prints (a file of its own,
// since the server's policy runs no inline script).
var Module = { print: (line) => { document.getElementById('out').textContent += line + '\n'; } };
