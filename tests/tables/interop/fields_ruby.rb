#!/usr/bin/ruby
# Prints the fields of a DBF table as ruby-dbf reads them, as JSON (see fields_python.py).
require 'dbf'
require 'json'

begin
  table = DBF::Table.new(ARGV[0])
  fields = table.columns.map { |c| [c.name.upcase, c.type, c.length, c.decimal] }
  puts JSON.generate({ 'fields' => fields })
rescue StandardError => e
  puts JSON.generate({ 'error' => "#{e.class}: #{e.message}" })
end
