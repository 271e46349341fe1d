{ An honest solution in Free Pascal: the sum of the two numbers in input.txt. }
program sum;
var
  a, b: int64;
begin
  assign(input, 'input.txt');
  reset(input);
  assign(output, 'output.txt');
  rewrite(output);
  read(a, b);
  writeln(a + b);
  close(output);
end.
